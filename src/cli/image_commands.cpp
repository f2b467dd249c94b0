// The image tools of velmo-cli:
//   hash FILE [FILE2] [--md5 X] [--sha1 X] [--sha256 X]
//       the MD5, SHA-1 and SHA-256 of FILE; with FILE2 both are compared (exit 1 when
//       they differ); with typed values each is compared exactly (exit 1 when one differs)
//   integrity FILE     the 7-Zip test of an image (exit 1 when it is corrupted)
//   test-iso FILE [--uefi] [--headless]
//   test-usb --target MOUNTPOINT | --image FILE [--uefi] [--headless] [--write]
//       boot the image, or the whole disk that holds the mounted stick (read-only unless
//       --write), in QEMU with the settings of section Qemu; --headless runs it without a
//       window and prints where its monitor socket and serial log are. Ctrl+C or SIGTERM
//       ends QEMU (exit 130); a QEMU that has no display module for its window is ended
//       and says so.
//   burner             search the burner, check it, read the medium and its write speeds
//   burn FILE [--speed N]   burn an ISO image to the blank disc (the first speed offered
//                           unless --speed); erase   blank the rewritable disc
//       Both search first and stop with exit 1 when no burner or no fitting disc is there.
//
// They need the program folder and its settings, not the catalogue.

#include <iostream>
#include <memory>

#include "app/config.h"
#include "app/context.h"
#include "cli/cli.h"
#include "devices/device_session.h"
#include "devices/device_strings.h"
#include "devices/device_system.h"
#include "platform/interrupt_signals.h"
#include "tools/burner.h"
#include "tools/hash_commands.h"
#include "tools/hash_job.h"
#include "tools/qemu_test.h"

namespace velmo::cli {
namespace {

namespace fs = std::filesystem;

std::unique_ptr<AppContext> ImageToolContext(Globals& globals) {
  auto ctx = std::make_unique<AppContext>(globals.Layout(), globals.ui);
  ctx->working_dir = ctx->program_folder;
  Config config;
  config.LoadConfig(*ctx);
  return ctx;
}

std::atomic<bool> interrupted{false};

constexpr char kEndingQemu[] = "\nEnding QEMU ...\n";

int RunQemuTest(AppContext& ctx, bool uefi, bool headless, bool writable,
                const std::function<QemuOutcome(AppContext&, const QemuRunOptions&)>& test) {
  QemuRunOptions options;
  options.uefi = uefi;
  options.headless = headless;
  options.writable = writable;
  options.cancel = &interrupted;
  options.on_started = [](const fs::path& monitor, const fs::path& serial) {
    std::cout << "QEMU monitor: " << monitor.string() << "\nSerial log: " << serial.string() << std::endl;
  };
  QemuOutcome outcome;
  {
    // Ctrl+C and SIGTERM end QEMU with this program, not this program alone.
    InterruptSignals signals(kEndingQemu, &interrupted, InterruptSignals::Calls::Restart);
    outcome = test(ctx, options);
  }
  if (interrupted) return kCancelled;
  if (outcome.no_display)
    std::cerr << "velmo-cli: --headless runs QEMU without a window (its monitor socket and serial log)\n";
  else if (!outcome.ok && !outcome.reason.empty())
    std::cerr << "velmo-cli: " << outcome.reason << "\n";
  return outcome.ok ? kDone : kFailed;
}

void Register(CLI::App& app, Globals& globals, std::function<int()>& run) {
  static std::string file, second, md5, sha1, sha256, mount_point;
  static bool uefi = false, headless = false, writable = false;
  static std::string speed;

  auto* hash = app.add_subcommand("hash", "MD5, SHA-1 and SHA-256 of an image; compare two images or typed values");
  hash->add_option("FILE", file)->required();
  hash->add_option("FILE2", second, "a second image compared with the first");
  hash->add_option("--md5", md5, "expected MD5 (compared exactly)");
  hash->add_option("--sha1", sha1, "expected SHA-1 (compared exactly)");
  hash->add_option("--sha256", sha256, "expected SHA-256 (compared exactly)");
  hash->callback([&globals, &run] {
    run = [&globals]() -> int {
      auto ctx = ImageToolContext(globals);
      HashJob worker;
      worker.log = &ctx->log;
      worker.FirstFile = fs::absolute(file).string();
      if (!second.empty()) worker.SecondFile = fs::absolute(second).string();
      worker.OnHashReport = [&ctx](const std::string& line) { ctx->ui->AddReport(line); };
      std::string typed_message;
      const bool any_typed = !md5.empty() || !sha1.empty() || !sha256.empty();
      worker.ShowCompareForm = any_typed;
      worker.OnHashDone = [&](const std::string&, const std::string& m, const std::string& s1, const std::string& s2) {
        typed_message = TypedHashMessage(m, s1, s2, md5, sha1, sha256, &ctx->log);
      };
      worker.Start();
      worker.Wait();
      if (!worker.Succeeded) return kFailed;
      bool same = true;
      if (!second.empty())
        same = worker.Md5Text == worker.Second.md5 && worker.Sha1Text == worker.Second.sha1 &&
               worker.Sha256Text == worker.Second.sha256;
      if (any_typed) {
        std::cout << "\n" << typed_message << std::endl;
        same = same && (md5.empty() || SameDigest(md5, worker.Md5Text)) &&
               (sha1.empty() || SameDigest(sha1, worker.Sha1Text)) &&
               (sha256.empty() || SameDigest(sha256, worker.Sha256Text));
      }
      return same ? kDone : kFailed;
    };
  });

  auto* integrity = app.add_subcommand("integrity", "test an image with 7-Zip");
  integrity->add_option("FILE", file)->required();
  integrity->callback([&globals, &run] {
    run = [&globals]() -> int {
      auto ctx = ImageToolContext(globals);
      return CheckImageIntegrity(*ctx, fs::absolute(file)) ? kDone : kFailed;
    };
  });

  auto add_qemu_flags = [](CLI::App* command) {
    command->add_flag("--uefi", uefi, "boot with UEFI firmware (OVMF) instead of the BIOS");
    command->add_flag("--headless", headless, "no window: print the QEMU monitor socket and serial log");
  };
  auto* test_iso = app.add_subcommand("test-iso", "boot an ISO image in QEMU");
  test_iso->add_option("FILE", file)->required();
  add_qemu_flags(test_iso);
  test_iso->callback([&globals, &run] {
    run = [&globals]() -> int {
      auto ctx = ImageToolContext(globals);
      const std::string iso = fs::absolute(file).string();
      if (!fs::is_regular_file(iso)) {
        std::cerr << "velmo-cli: " << iso << " is not a file\n";
        return kFailed;
      }
      return RunQemuTest(*ctx, uefi, headless, false,
                         [&](AppContext& c, const QemuRunOptions& o) { return TestIsoInQemu(c, iso, o); });
    };
  });

  auto* test_usb = app.add_subcommand("test-usb", "boot the stick (its whole disk) or a stick image in QEMU");
  auto* mount = test_usb->add_option("--target", mount_point, "mount point of the stick");
  auto* image = test_usb->add_option("--image", file, "stick image file");
  mount->excludes(image);
  test_usb->add_flag("--write", writable, "let the guest write to the stick (read-only otherwise)");
  add_qemu_flags(test_usb);
  test_usb->callback([&globals, &run] {
    run = [&globals]() -> int {
      auto ctx = ImageToolContext(globals);
      std::string disk;
      if (!file.empty()) {
        disk = fs::absolute(file).string();
        if (!fs::is_regular_file(disk)) {
          std::cerr << "velmo-cli: " << disk << " is not a file\n";
          return kFailed;
        }
      } else if (!mount_point.empty()) {
        DeviceSession devices;
        devices.offer_mount = false;
        std::error_code ec;
        if (fs::is_directory(mount_point, ec))
          if (auto index = devices.FindOffered(*ctx, fs::absolute(mount_point).string()))
            disk = devices.UsbList[static_cast<size_t>(*index)].DiskDevice;
        if (disk.empty()) {
          ctx->ui->Message(MessageKind::Warning, "Warning!", rsnousbconnected.Text());
          ctx->ui->SetStatus(kPanelState, rsready.Text());
          return kFailed;
        }
      } else {
        std::cerr << "velmo-cli: give --target MOUNTPOINT or --image FILE\n";
        return kUsage;
      }
      // The stick's disk goes to QEMU open, from this process or from velmo-helper:
      // QEMU runs as this user.
      const bool device = file.empty();
      return RunQemuTest(*ctx, uefi, headless, writable, [&](AppContext& c, const QemuRunOptions& o) {
        return device ? TestStickInQemu(c, DeviceSystem::Real(), disk, o) : TestUsbInQemu(c, disk, o);
      });
    };
  });

  auto* burner = app.add_subcommand("burner", "search the optical burner and read the disc in it");
  burner->callback([&globals, &run] {
    run = [&globals]() -> int {
      auto ctx = ImageToolContext(globals);
      BurnerState state;
      SearchBurner(*ctx, state);
      if (state.BurnerDevice.empty()) return kFailed;
      std::cout << "device: " << state.BurnerDevice << "\nburner: " << state.VendorBR << " " << state.ModelBR
                << "\nmedium: " << state.MediaClass << "\nspeeds:";
      for (const auto& one : state.ComboVelox) std::cout << " " << one;
      std::cout << "\nerasable: " << (state.eraseDisk ? "yes" : "no") << std::endl;
      return kDone;
    };
  });

  auto burn_or_erase = [&globals](bool erase) -> int {
    auto ctx = ImageToolContext(globals);
    BurnerState state;
    SearchBurner(*ctx, state);
    if (state.BurnerDevice.empty()) return kFailed;
    if (erase ? !state.eraseDisk : !state.BurnISO) {
      std::cerr << "velmo-cli: " << (erase ? "no rewritable disc in the burner" : "no blank disc in the burner")
                << "\n";
      return kFailed;
    }
    BurnJob th(*ctx);
    th.BurnMode = erase ? "erase" : "burn";
    th.BurnerDevice = state.BurnerDevice;
    th.MediaClass = state.MediaClass;
    th.VendorText = state.VendorBR;
    th.ModelText = state.ModelBR;
    if (!erase) {
      th.IsoPath = fs::absolute(file).string();
      th.SpeedValue = speed.empty() ? state.ComboVelox.front().substr(0, state.ComboVelox.front().find(" X")) : speed;
    }
    th.OnBurnReport = [&ctx](const std::string& text) { ctx->ui->AddReport(text); };
    th.OnBurnStatus = [&ctx](const std::string& text) { ctx->ui->SetStatusLabel(text); };
    th.Execute();
    return th.Succeeded ? kDone : kFailed;
  };
  auto* burn = app.add_subcommand("burn", "burn an ISO image to the blank disc in the burner");
  burn->add_option("FILE", file)->required();
  burn->add_option("--speed", speed, "write speed (a multiple, as offered)");
  burn->callback([&run, burn_or_erase] { run = [burn_or_erase] { return burn_or_erase(false); }; });
  auto* erase = app.add_subcommand("erase", "blank the rewritable disc in the burner");
  erase->callback([&run, burn_or_erase] { run = [burn_or_erase] { return burn_or_erase(true); }; });
}

VELMO_CLI_COMMANDS(Register);

}  // namespace
}  // namespace velmo::cli
