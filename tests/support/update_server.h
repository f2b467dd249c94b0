#pragma once
// The reference update server (tools/update-server) for tests: keys and certificates
// made at test time with openssl, the server run on 127.0.0.1 and stopped with the
// object, update archives packed with any member (links and "../" names included),
// and a snapshot of a folder to prove that nothing changed.

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace velmo {

struct UpdateTrust {
  std::filesystem::path ca_cert;      // the test CA
  std::filesystem::path server_cert;  // signed by the CA, for IP 127.0.0.1
  std::filesystem::path server_key;
  std::filesystem::path self_signed_cert;  // trusted by nobody
  std::filesystem::path self_signed_key;
  std::filesystem::path signing_key;        // Ed25519 private key (PEM)
  std::string public_key;                   // its public key, base64
  std::filesystem::path other_signing_key;  // a key the program does not trust
};

// Made once per test program, in a folder removed at exit.
const UpdateTrust& TestUpdateTrust();

// The server script of the repository.
std::filesystem::path UpdateServerScript();

class UpdateServer {
 public:
  // `args`: what the server answers ("--archive", file, ...). With `self_signed` the
  // server shows the certificate nobody trusts.
  explicit UpdateServer(std::vector<std::string> args, bool self_signed = false);
  ~UpdateServer();
  UpdateServer(const UpdateServer&) = delete;
  UpdateServer& operator=(const UpdateServer&) = delete;

  std::string url() const;
  // The address of `path` on this server ("notes.txt" -> https://127.0.0.1:port/notes.txt).
  std::string Address(const std::string& path) const;
  // Every query the server deciphered, one per line.
  std::string Requests() const;

 private:
  std::filesystem::path folder_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  int port_ = 0;
};

// Writes file + ".sig" with the server's sign command.
void SignUpdate(const std::filesystem::path& file, const std::filesystem::path& private_key);

struct ZipMember {
  enum Type { kFile, kSymlink, kDevice };
  std::string name;
  std::string content;  // a link's target for kSymlink
  Type type = kFile;
};
// A zip archive holding exactly `members` as named (Python's zipfile writes names as given).
void MakeZip(const std::filesystem::path& zip, const std::vector<ZipMember>& members);

// Points the program folder's settings at `server_url`, trusts the test CA (unless
// `trust_ca` is false) and the test signing key, and pings 127.0.0.1.
void ConfigureUpdates(const std::filesystem::path& program_folder, const std::string& server_url, bool trust_ca = true);

// Every file and link under `folder` (relative path -> content, or "link -> target"),
// without the logs and ping's output, which every run writes.
std::map<std::string, std::string> SnapshotFolder(const std::filesystem::path& folder);

}  // namespace velmo
