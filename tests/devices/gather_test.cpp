// The real gathering of discovery's inputs, with lsblk answered by the test and each
// device's probe answered as libblkid would.

#include <gtest/gtest.h>

#include "devices/device_system.h"
#include "devices/discovery.h"
#include "fake_system.h"

namespace velmo {
namespace {

struct Gathered {
  ScanInputs inputs;
  std::vector<std::string> programs;  // argv[0] of every program run
  std::vector<std::string> probed;    // devices handed to the probe, in order
};

// Gathers over the recorded no-udev layout (a stick whose disk and partition lsblk
// knows nothing about), with `readable` telling which device nodes may be read.
Gathered GatherNoUdev(const std::map<std::string, std::optional<DeviceTags>>& answers,
                      const std::set<std::string>& readable) {
  Gathered out;
  DeviceSystem system;
  system.accessible = [&](const std::string& device, bool) { return readable.count(device) > 0; };
  system.exists = [](const std::string&) { return true; };
  system.tool = FakeTool;
  system.read_head = [](const std::string&, std::size_t) { return std::string(); };
  system.space = [](const std::string&) { return std::optional<std::pair<std::int64_t, std::int64_t>>(); };
  system.run = [&](const std::vector<std::string>& argv, const ProcessOptions&) {
    out.programs.push_back(argv[0]);
    return Answer(0, argv[0] == "lsblk" ? LsblkFixture("no_udev.json") : "");
  };
  system.probe = [&](const std::string& device) -> std::optional<DeviceTags> {
    out.probed.push_back(device);
    auto it = answers.find(device);
    return it == answers.end() ? DeviceTags{} : it->second;
  };
  std::string error;
  out.inputs = GatherScanInputs(system, error);
  EXPECT_EQ(error, "");
  return out;
}

const DeviceTags kStick = {{"LABEL", "STICK"}, {"UUID", "1A2B-3C4D"},   {"VERSION", "FAT32"},
                           {"TYPE", "vfat"},   {"USAGE", "filesystem"}, {"PART_ENTRY_NUMBER", "1"}};

TEST(GatherTest, EachDeviceLsblkKnowsNothingAboutIsProbedOnItsOwn) {
  // The disk cannot be probed (caught while being written): its partition is probed all
  // the same, and no program but lsblk runs.
  Gathered g = GatherNoUdev({{"/dev/sdb", std::nullopt}, {"/dev/sdb1", kStick}}, {"/dev/sdb", "/dev/sdb1"});
  EXPECT_EQ(g.programs, std::vector<std::string>{"lsblk"});
  EXPECT_EQ(g.probed, (std::vector<std::string>{"/dev/sdb", "/dev/sdb1"}));
  EXPECT_TRUE(g.inputs.facts["sdb"].probe.empty());
  EXPECT_EQ(g.inputs.facts["sdb1"].probe, kStick);

  ScanOutcome outcome = Discover(g.inputs, ScanSettings{});
  ASSERT_EQ(outcome.offered.size(), 1u);
  EXPECT_EQ(outcome.offered[0].Device, "/dev/sdb1");
  EXPECT_EQ(outcome.offered[0].FileSystem, "FAT32");
  EXPECT_EQ(outcome.offered[0].VolumeLabel, "STICK");
  EXPECT_EQ(outcome.offered[0].VolumeSerial, "1A2B-3C4D");
}

TEST(GatherTest, ADeviceThatMayNotBeReadIsNotProbedAndSaysSo) {
  Gathered g = GatherNoUdev({{"/dev/sdb", DeviceTags{{"PTTYPE", "dos"}}}}, {"/dev/sdb"});
  EXPECT_EQ(g.probed, std::vector<std::string>{"/dev/sdb"});
  EXPECT_EQ(g.inputs.facts["sdb"].probe.at("PTTYPE"), "dos");
  EXPECT_TRUE(g.inputs.facts["sdb1"].unreadable);
  EXPECT_TRUE(g.inputs.facts["sdb1"].probe.empty());

  ScanOutcome outcome = Discover(g.inputs, ScanSettings{});
  EXPECT_TRUE(outcome.offered.empty());
  ASSERT_EQ(outcome.unrecognised.size(), 1u);
}

}  // namespace
}  // namespace velmo
