#pragma once
// What a rule's EseguiBatch may pass to each tool. Rules come from catalogue updates, so
// their command lines are outside input: every tool that may run from a rule has a
// descriptor of its options and operands, path arguments are looked up inside the build
// base (the same contained look-up as every rule path), the device place-holders are
// replaced inside their own argument only and must stay an identifier, and anything
// else (an option the descriptor does not know, a path that leaves the base, a tool with
// no descriptor) refuses the whole command line.

#include <filesystem>
#include <string>
#include <vector>

namespace velmo {

struct BatchArguments {
  // The arguments after the tool's name, paths made native; valid when `refused` is "".
  std::vector<std::string> args;
  // The item that was refused, and why ("-o /elsewhere/x.iso: the path leaves the build base").
  std::string refused;
  bool ok() const { return refused.empty(); }
};

// The values the place-holders "ValoreDevice" and "ValoreIdentifier" stand for.
struct BatchPlaceHolders {
  std::string device;
  std::string identifier;
};

// True when a descriptor lets `tool` (its Windows name, "mkisofs.exe") run from a rule.
bool HasBatchDescriptor(const std::string& tool);

// Checks `items` (the split command line, the tool's own name first) against the tool's
// descriptor. Relative paths are taken in `folder` (a rule path under `base`, "" for the
// base itself), a leading "\" from the base.
BatchArguments PrepareBatchArguments(const std::vector<std::string>& items, const std::filesystem::path& base,
                                     const std::string& folder, const BatchPlaceHolders& values);

}  // namespace velmo
