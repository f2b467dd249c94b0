# Run by `cmake --install`: writes the polkit policy with the helper's place under the
# prefix of this install (`--prefix` may differ from the configured one) straight where
# polkit reads policies, /usr/share/polkit-1/actions, whatever the prefix. Nothing is
# written into the build folder, which `sudo cmake --install` would leave to root.
# Set by the install rule: VELMO_POLICY_IN, VELMO_LIBEXECDIR.
if(IS_ABSOLUTE "${VELMO_LIBEXECDIR}")
  set(VELMO_HELPER_INSTALLED "${VELMO_LIBEXECDIR}/velmo/velmo-helper")
else()
  set(VELMO_HELPER_INSTALLED "${CMAKE_INSTALL_PREFIX}/${VELMO_LIBEXECDIR}/velmo/velmo-helper")
endif()
cmake_path(NORMAL_PATH VELMO_HELPER_INSTALLED)
set(policy /usr/share/polkit-1/actions/org.velmo.helper.policy)
message(STATUS "Installing: $ENV{DESTDIR}${policy} (velmo-helper: ${VELMO_HELPER_INSTALLED})")
configure_file("${VELMO_POLICY_IN}" "$ENV{DESTDIR}${policy}" @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "$ENV{DESTDIR}${policy}")
