# Run by `cmake --install`: writes the polkit policy with the helper's place under the
# prefix of this install (`--prefix` may differ from the configured one) and installs it
# where polkit reads policies, /usr/share/polkit-1/actions, whatever the prefix.
# Set by the install rule: VELMO_POLICY_IN, VELMO_POLICY_OUT, VELMO_LIBEXECDIR.
if(IS_ABSOLUTE "${VELMO_LIBEXECDIR}")
  set(VELMO_HELPER_INSTALLED "${VELMO_LIBEXECDIR}/velmo/velmo-helper")
else()
  set(VELMO_HELPER_INSTALLED "${CMAKE_INSTALL_PREFIX}/${VELMO_LIBEXECDIR}/velmo/velmo-helper")
endif()
cmake_path(NORMAL_PATH VELMO_HELPER_INSTALLED)
configure_file("${VELMO_POLICY_IN}" "${VELMO_POLICY_OUT}" @ONLY)
file(INSTALL DESTINATION "/usr/share/polkit-1/actions" TYPE FILE FILES "${VELMO_POLICY_OUT}")
