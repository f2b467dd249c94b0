#pragma once
// Optical burning with wodim: the burner search, the drive check, the medium's
// information and write speeds (run on the caller's thread: each is a short query), and
// `BurnJob`, which burns an image or blanks a rewritable disc on a thread of its own.
//
// wodim names drives by SCSI address ("1,0,0"); the medium's information comes from
// dvd+rw-mediainfo (wodim has no "-media-info"), which wants the drive's node: the
// address "b,t,l" is the sysfs SCSI device "b:0:t:l" whose block device is that node.

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tools/burner_output.h"

namespace velmo {

struct AppContext;

// What the window shows of the burner (the report tab's fields and what is enabled).
struct BurnerState {
  std::string BurnerDevice;  // wodim's address; empty when none was found
  std::string MediaClass;
  std::string VendorBR, ModelBR;
  std::vector<std::string> ComboBurner;  // vendor + " " + model
  std::vector<std::string> ComboVelox;   // "8 X" ...
  bool MediaInfo = false;                // "Check media info" enabled
  bool eraseDisk = false;
  bool BurnISO = false;  // also the side-bar picture CDburn
};

// "Search Burner" (ISO menu): "-scanbus"; then CheckDrive (and so the medium) when a
// drive is there, else "Burner not found" (log and message).
void SearchBurner(AppContext& ctx, BurnerState& state);
// `CheckDrive`: "-checkdrive", vendor and model; then ReadMediaInfo.
void CheckDrive(AppContext& ctx, BurnerState& state);
// `ReadMediaInfo`: class, type, erasable, remaining size and status; ReadSpeeds when the
// disc is empty ("Disk found"), else "No disk writable".
void ReadMediaInfo(AppContext& ctx, BurnerState& state);
// `ReadSpeeds`: "-prcap"; the speeds for the medium's class.
void ReadSpeeds(AppContext& ctx, BurnerState& state);

// The node of a drive's SCSI address ("1,0,0" -> "/dev/sr0") under `sysfs`
// (/sys/class/scsi_device); an address that already is a node is kept. Empty when unknown.
std::string DriveNode(const std::string& address, const std::string& sysfs = "/sys/class/scsi_device");

// The wodim arguments of a burn and of an erase.
std::vector<std::string> BurnArguments(const std::string& speed, const std::string& device, const std::string& iso);
std::vector<std::string> EraseArguments(const std::string& device);

class BurnJob {
 public:
  std::string IsoPath;
  std::string BurnMode;  // "erase" or "burn"
  std::string VendorText, ModelText, SpeedValue, BurnText;
  std::string BurnerDevice, MediaClass;
  std::function<void(const std::string&)> OnBurnReport, OnBurnStatus, OnBurnPanel;
  std::function<void()> OnBurned, OnErased;
  bool Succeeded = false;  // wodim ended with exit code 0

  explicit BurnJob(AppContext& ctx) : ctx_(ctx) {}
  ~BurnJob();
  void Start();
  void Wait();
  void Execute();

 private:
  AppContext& ctx_;
  std::thread thread_;
};

}  // namespace velmo
