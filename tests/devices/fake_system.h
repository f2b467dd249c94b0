#pragma once
// A DeviceSystem for tests: discovery's inputs come from a recorded lsblk layout,
// every program run is recorded and answered from a table, rights and device nodes are
// what the test says.

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "devices/device_system.h"
#include "support/temp_dir.h"

namespace velmo {

// The tool of the tool table as the fake machine has it: its first program by plain
// name (so that commands read as they are written), with its fixed first arguments.
inline std::optional<Tool> FakeTool(std::string_view name) {
  const ToolDescriptor* descriptor = FindToolDescriptor(name);
  if (!descriptor || descriptor->kind != ToolKind::Program) return std::nullopt;
  const ToolProgram& first = descriptor->programs.front();
  return Tool{descriptor, first.program, first.prefix};
}

inline std::string LsblkFixture(const std::string& name) {
  auto text = ReadText(std::filesystem::path(VELMO_TEST_DATA) / "lsblk" / name);
  return text.value_or("");
}

struct FakeMachine {
  ScanInputs inputs;
  std::vector<std::string> commands;  // every program run, quoted
  // Answers by program name: (exit code, output); unknown programs exit 0 silently.
  std::map<std::string, std::function<ProcessResult(const std::vector<std::string>&)>> programs;
  std::set<std::string> missing_nodes;  // device nodes that do not exist
  std::set<std::string> missing_tools;  // tool-table names of tools the machine lacks
  bool may_write = true;
  std::map<std::string, std::pair<std::int64_t, std::int64_t>> space;  // mount point -> (total, free)
  std::map<std::string, std::string> boot_code;                        // disk -> code written
  std::map<std::string, std::string> heads;                            // device -> its first bytes
  std::map<std::string, DeviceTags> probes;                            // device -> what libblkid finds

  explicit FakeMachine(const std::string& fixture) {
    inputs.lsblk_json = LsblkFixture(fixture);
    inputs.user = "alice";
  }

  void Load(const std::string& fixture) { inputs.lsblk_json = LsblkFixture(fixture); }

  // Programs whose name starts with one of these changed something on a device.
  bool RanAnyOf(std::initializer_list<const char*> names) const {
    for (const auto& line : commands)
      for (const char* name : names)
        if (line.rfind(std::string(name) + " ", 0) == 0) return true;
    return false;
  }

  DeviceSystem System() {
    DeviceSystem system;
    system.settle_ms = 0;
    system.gather = [this](std::string&) { return inputs; };
    system.tool = [this](std::string_view name) -> std::optional<Tool> {
      if (missing_tools.count(std::string(name))) return std::nullopt;
      return FakeTool(name);
    };
    system.exists = [this](const std::string& device) { return missing_nodes.count(device) == 0; };
    system.accessible = [this](const std::string&, bool write) { return !write || may_write; };
    system.write_boot_code = [this](const std::string& disk, const std::string& code) {
      boot_code[disk] = code;
      return true;
    };
    system.probe = [this](const std::string& device) -> std::optional<DeviceTags> {
      auto it = probes.find(device);
      if (it == probes.end()) return DeviceTags{};
      return it->second;
    };
    system.read_head = [this](const std::string& device, std::size_t bytes) {
      auto it = heads.find(device);
      return it == heads.end() ? std::string() : it->second.substr(0, bytes);
    };
    system.space = [this](const std::string& mount_point) -> std::optional<std::pair<std::int64_t, std::int64_t>> {
      auto it = space.find(mount_point);
      if (it == space.end()) return std::nullopt;
      return it->second;
    };
    system.run = [this](const std::vector<std::string>& argv, const ProcessOptions&) {
      commands.push_back(QuoteCommandLine(argv));
      if (auto it = programs.find(argv.front()); it != programs.end()) return it->second(argv);
      ProcessResult result;
      result.started = true;
      result.exit_code = 0;
      result.command_line = QuoteCommandLine(argv);
      return result;
    };
    return system;
  }
};

inline ProcessResult Answer(int exit_code, const std::string& output) {
  ProcessResult result;
  result.started = true;
  result.exit_code = exit_code;
  result.output = output;
  return result;
}

}  // namespace velmo
