/*
 * Runs the repository's Python update server for tests and prepares what it needs. MakeTrust has
 * openssl make a CA, a server certificate signed by it, a self-signed certificate and two Ed25519
 * signing keys, once per test program. Each UpdateServer starts the server on a background thread
 * with those certificates, learns its port from a file the server writes, and cancels it on
 * destruction. The other helpers sign files, pack zips, write the update settings and snapshot
 * folders.
 */
#include "support/update_server.h"

#include <unistd.h>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "app/settings.h"
#include "platform/process.h"
#include "support/temp_dir.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

ProcessResult Run(const std::vector<std::string>& argv, const fs::path& dir = {}) {
  ProcessOptions options;
  options.mode = LaunchMode::ReadMerged;
  options.working_dir = dir;
  ProcessResult result = RunProcess(argv, options);
  // Throws with the command line and its merged output, so callers need not check the result.
  if (!result.ok()) throw std::runtime_error(result.command_line + " failed: " + result.output);
  return result;
}

// Debian's interpreter when it is there: a version manager's shim on PATH costs seconds per run.
std::string Python() {
  static const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  return python;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

UpdateTrust MakeTrust(const fs::path& d) {
  UpdateTrust t;
  t.ca_cert = d / "ca.pem";
  const fs::path ca_key = d / "ca-key.pem";
  t.server_cert = d / "server.pem";
  t.server_key = d / "server-key.pem";
  t.self_signed_cert = d / "self.pem";
  t.self_signed_key = d / "self-key.pem";
  t.signing_key = d / "signing.pem";
  t.other_signing_key = d / "other-signing.pem";
  // Each certificate key is an unencrypted P-256 EC key, and each certificate lasts two days.
  const std::vector<std::string> ec_key = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  Run(with({"openssl", "req", "-x509"},
           with(ec_key,
                {"-keyout", ca_key.string(), "-out", t.ca_cert.string(), "-days", "2", "-subj", "/CN=VELMO test CA",
                 "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"})));
  const fs::path csr = d / "server.csr";
  Run(with({"openssl", "req"},
           with(ec_key, {"-keyout", t.server_key.string(), "-out", csr.string(), "-subj", "/CN=127.0.0.1"})));
  const fs::path ext = d / "server.ext";
  // The temporary stream is flushed and closed at the end of this statement, before openssl reads
  // the file.
  std::ofstream(ext) << "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
  Run({"openssl", "x509", "-req", "-in", csr.string(), "-CA", t.ca_cert.string(), "-CAkey", ca_key.string(),
       "-CAcreateserial", "-out", t.server_cert.string(), "-days", "2", "-extfile", ext.string()});
  // It has the same name and address as the server certificate but is signed by its own key, so a
  // client that trusts only the test CA rejects it.
  Run(with({"openssl", "req", "-x509"},
           with(ec_key, {"-keyout", t.self_signed_key.string(), "-out", t.self_signed_cert.string(), "-days", "2",
                         "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"})));
  Run({"openssl", "genpkey", "-algorithm", "ed25519", "-out", t.signing_key.string()});
  Run({"openssl", "genpkey", "-algorithm", "ed25519", "-out", t.other_signing_key.string()});
  t.public_key =
      Trimmed(Run({Python(), UpdateServerScript().string(), "public-key", "--key", t.signing_key.string()}).output);
  return t;
}

}  // namespace

fs::path UpdateServerScript() { return fs::path(VELMO_SOURCE_DIR) / "tools" / "update-server" / "velmo-update-server"; }

const UpdateTrust& TestUpdateTrust() {
  // `folder` is declared first, so it outlives `trust` at exit; both are built on the first call
  // only.
  static TempDir folder;
  static const UpdateTrust trust = MakeTrust(folder.path());
  return trust;
}

UpdateServer::UpdateServer(std::vector<std::string> args, bool self_signed) {
  static int counter = 0;
  const UpdateTrust& trust = TestUpdateTrust();
  // The process id and a running count keep apart the folders of concurrent test programs and of
  // several servers in one program; a stale folder of the same name is cleared first.
  folder_ = fs::temp_directory_path() /
            ("velmo-update-server-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
  fs::remove_all(folder_);
  fs::create_directories(folder_);
  const fs::path port_file = folder_ / "port";
  std::vector<std::string> argv = {Python(),
                                   UpdateServerScript().string(),
                                   "serve",
                                   "--cert",
                                   (self_signed ? trust.self_signed_cert : trust.server_cert).string(),
                                   "--key",
                                   (self_signed ? trust.self_signed_key : trust.server_key).string(),
                                   "--port-file",
                                   port_file.string(),
                                   "--request-log",
                                   (folder_ / "requests.log").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  auto output = std::make_shared<std::string>();
  thread_ = std::thread([this, argv, output] {
    ProcessOptions options;
    options.mode = LaunchMode::ReadMerged;
    // Setting stop_ makes RunProcess cancel the server; this is how both the failure path and the
    // destructor end it.
    options.cancel = &stop_;
    *output = RunProcess(argv, options).output;
  });
  // Polls every 50 ms, up to 200 times (about 10 s). A missing or empty file makes the read fail
  // and leaves port_ at 0, so polling continues.
  for (int i = 0; i < 200 && port_ == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(port_file);
    in >> port_;
  }
  if (port_ == 0) {
    stop_ = true;
    // Joined before throwing: the destructor does not run after a constructor throws, and
    // destroying a joinable std::thread ends the program.
    thread_.join();
    throw std::runtime_error("the update server did not start: " + *output);
  }
}

UpdateServer::~UpdateServer() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  std::error_code ec;
  fs::remove_all(folder_, ec);
}

std::string UpdateServer::url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/qix/update"; }

std::string UpdateServer::Address(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + "/" + path;
}

std::string UpdateServer::Requests() const { return ReadText(folder_ / "requests.log").value_or(""); }

void SignUpdate(const fs::path& file, const fs::path& private_key) {
  Run({Python(), UpdateServerScript().string(), "sign", "--key", private_key.string(), file.string()});
}

void MakeZip(const fs::path& zip, const std::vector<ZipMember>& members) {
  // Arguments come in triples of kind, name and content. create_system 3 marks entries as Unix
  // ones, so the mode in external_attr's top 16 bits gives their type and permissions. Every entry
  // gets the same fixed timestamp.
  static const char* script = R"(import stat, sys, zipfile
out = sys.argv[1]
rest = sys.argv[2:]
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    for i in range(0, len(rest), 3):
        kind, name, content = rest[i], rest[i + 1], rest[i + 2]
        info = zipfile.ZipInfo(name, (2026, 12, 1, 10, 0, 0))
        info.create_system = 3
        mode = {"f": stat.S_IFREG | 0o644, "l": stat.S_IFLNK | 0o777, "c": stat.S_IFCHR | 0o666}[kind]
        info.external_attr = mode << 16
        z.writestr(info, content)
)";
  std::vector<std::string> argv = {Python(), "-c", script, zip.string()};
  for (const auto& m : members) {
    // Any type other than kFile or kSymlink is written as a character device.
    argv.push_back(m.type == ZipMember::kFile ? "f" : m.type == ZipMember::kSymlink ? "l" : "c");
    argv.push_back(m.name);
    argv.push_back(m.content);
  }
  Run(argv);
}

void ConfigureUpdates(const fs::path& program_folder, const std::string& server_url, bool trust_ca) {
  Settings settings(program_folder / "CFG" / "VELMO.ini");
  settings.WriteString("Update", "Server", server_url);
  settings.WriteString("Update", "PublicKey", TestUpdateTrust().public_key);
  settings.WriteString("Update", "CAFile", trust_ca ? TestUpdateTrust().ca_cert.string() : "");
  settings.WriteString("Settings", "PingHost", "127.0.0.1");
}

std::map<std::string, std::string> SnapshotFolder(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = it->path().lexically_relative(folder).generic_string();
    // "log" itself is skipped, but the iterator still descends into it, so its entries are dropped
    // by the "log/" test; ping.txt is skipped only at the top level.
    if (rel == "log" || rel.rfind("log/", 0) == 0 || rel == "ping.txt") continue;
    if (it->is_symlink()) {
      files[rel] = "link -> " + fs::read_symlink(it->path()).string();
    } else if (it->is_regular_file()) {
      files[rel] = ReadText(it->path()).value_or("<unreadable>");
    } else if (it->is_directory()) {
      // Folders are keyed with a trailing "/" and empty content, so an added or removed empty
      // folder also shows.
      files[rel + "/"] = "";
    }
  }
  return files;
}

}  // namespace velmo
