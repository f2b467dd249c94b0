/*
 * Encodes and decodes the plain-line request and answer exchanged with velmo-helper. RequestText
 * and ParseHelperRequest form one pair, and AnswerText and ParseHelperAnswer the other. Request
 * parsing is strict: any deviation fails with a message in `error`. Answer parsing is tolerant: it
 * skips text before the header and ignores lines it does not know. ExitCode maps each result to
 * the helper's process exit code.
 */
#include "devices/helper_request.h"

#include <map>
#include <sstream>

namespace velmo {

namespace {

// One line of an answer: control characters would end it early.
std::string OneLine(std::string text) {
  // Every byte below 0x20 and DEL becomes a space, so a reason such as "x\nresult=done" stays one
  // reason line and cannot add a line of its own.
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  return text;
}

// Lower case is rejected: "VELMO" passes, while "velmo" and the twelve-character "VELMO_STICK1"
// fail.
bool ValidLabel(const std::string& label) {
  // What a FAT volume label can hold without quoting: 1 to 11 upper-case letters,
  // digits, '_' and '-'.
  if (label.empty() || label.size() > 11) return false;
  for (char c : label)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) return false;
  return true;
}

bool ValidDevice(const std::string& device) {
  // At least one character must follow "/dev/": "/dev/" alone is 5 characters and fails, while
  // "/dev/sdb1" passes. Links such as "/dev/disk/by-id/usb-x" pass too, because '/', '.' and '-'
  // are allowed.
  if (device.size() < 6 || device.size() > 64 || device.rfind("/dev/", 0) != 0) return false;
  for (char c : device.substr(5))
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
          c == '/' || c == '.'))
      return false;
  // Any ".." is rejected, even inside a name such as "sdb..1", as is any doubled slash.
  return device.find("..") == std::string::npos && device.find("//") == std::string::npos;
}

}  // namespace

std::string OpName(HelperOp op) {
  switch (op) {
    case HelperOp::Format:
      return "format";
    case HelperOp::Bootable:
      return "bootable";
    case HelperOp::Repair:
      return "repair";
    case HelperOp::Qemu:
      return "qemu";
  }
  // Reached only for a value outside the four enumerators.
  return "";
}

std::string RequestText(const HelperRequest& request) {
  // Keys come in a fixed order, but ParseHelperRequest accepts them in any order. False flags are
  // left out, and the parser then leaves them false.
  std::string text = std::string(kHelperHeader) + "\nop=" + OpName(request.op) + "\ndevice=" + request.device + "\n";
  if (request.op == HelperOp::Format) {
    text += "label=" + request.label + "\n";
    if (request.retry) text += "retry=1\n";
  }
  if (request.op == HelperOp::Qemu && request.write) text += "write=1\n";
  return text;
}

std::optional<HelperRequest> ParseHelperRequest(const std::string& text, std::string& error) {
  // Length is checked before anything else.
  if (text.size() > kMaxRequestBytes) {
    error = "the request is longer than " + std::to_string(kMaxRequestBytes) + " bytes";
    return std::nullopt;
  }
  for (char c : text)
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7f) {
      error = "the request holds a control character";
      return std::nullopt;
    }
  std::istringstream in(text);
  std::string line;
  // The first line must equal the header exactly, with no leading text (unlike answers).
  if (!std::getline(in, line) || line != kHelperHeader) {
    error = "the request does not start with \"" + std::string(kHelperHeader) + "\"";
    return std::nullopt;
  }
  std::map<std::string, std::string> fields;
  while (std::getline(in, line)) {
    // Blank lines are skipped, including the final empty piece after the trailing newline.
    if (line.empty()) continue;
    auto eq = line.find('=');
    // The split is at the first '=', so a value may itself contain '='. An empty value is kept
    // here and left to the checks below, e.g. "label=" fails ValidLabel.
    if (eq == std::string::npos || eq == 0) {
      error = "not a key=value line: " + line;
      return std::nullopt;
    }
    std::string key = line.substr(0, eq);
    if (key != "op" && key != "device" && key != "label" && key != "retry" && key != "write") {
      error = "unknown key: " + key;
      return std::nullopt;
    }
    // emplace refuses an existing key, so a repeated key is caught even when both values are
    // equal.
    if (!fields.emplace(key, line.substr(eq + 1)).second) {
      error = "the key " + key + " is given twice";
      return std::nullopt;
    }
  }
  HelperRequest request;
  auto op = fields.find("op");
  if (op == fields.end()) {
    error = "the request names no operation";
    return std::nullopt;
  }
  if (op->second == "format")
    request.op = HelperOp::Format;
  else if (op->second == "bootable")
    request.op = HelperOp::Bootable;
  else if (op->second == "repair")
    request.op = HelperOp::Repair;
  else if (op->second == "qemu")
    request.op = HelperOp::Qemu;
  else {
    error = "unknown operation: " + op->second;
    return std::nullopt;
  }
  auto device = fields.find("device");
  if (device == fields.end() || !ValidDevice(device->second)) {
    error = device == fields.end() ? "the request names no device" : "not a device path: " + device->second;
    return std::nullopt;
  }
  request.device = device->second;
  // Without a label line the request keeps its default label "VELMO".
  if (auto label = fields.find("label"); label != fields.end()) {
    if (request.op != HelperOp::Format || !ValidLabel(label->second)) {
      error = request.op != HelperOp::Format ? "only a format takes a label" : "not a volume label: " + label->second;
      return std::nullopt;
    }
    request.label = label->second;
  }
  if (auto retry = fields.find("retry"); retry != fields.end()) {
    if (request.op != HelperOp::Format || (retry->second != "0" && retry->second != "1")) {
      error = "retry is 0 or 1, and only for a format";
      return std::nullopt;
    }
    request.retry = retry->second == "1";
  }
  if (auto write = fields.find("write"); write != fields.end()) {
    if (request.op != HelperOp::Qemu || (write->second != "0" && write->second != "1")) {
      error = "write is 0 or 1, and only for qemu";
      return std::nullopt;
    }
    request.write = write->second == "1";
  }
  return request;
}

int ExitCode(HelperResult result) {
  switch (result) {
    case HelperResult::Done:
      return kHelperDone;
    case HelperResult::Failed:
      return kHelperFailed;
    case HelperResult::Refused:
      return kHelperRefused;
  }
  return kHelperFailed;
}

std::string AnswerText(const HelperAnswer& answer) {
  static const char* names[] = {"done", "failed", "refused"};
  // The names are indexed by the enum's value, so their order must stay Done, Failed, Refused.
  std::string text = std::string(kHelperHeader) + "\nresult=" + names[static_cast<int>(answer.result)] +
                     "\nreason=" + OneLine(answer.reason) + "\n";
  for (const auto& line : answer.log) text += "log=" + OneLine(line) + "\n";
  return text;
}

std::optional<HelperAnswer> ParseHelperAnswer(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  // pkexec or the loader may have said something first: the answer starts at the header.
  while (std::getline(in, line) && line != kHelperHeader) {
  }
  if (line != kHelperHeader) return std::nullopt;
  HelperAnswer answer;
  bool has_result = false;
  while (std::getline(in, line)) {
    // A repeated result line overwrites the earlier one. One unknown value makes the whole text
    // not an answer.
    if (line.rfind("result=", 0) == 0) {
      std::string value = line.substr(7);
      has_result = true;
      if (value == "done")
        answer.result = HelperResult::Done;
      else if (value == "failed")
        answer.result = HelperResult::Failed;
      else if (value == "refused")
        answer.result = HelperResult::Refused;
      else
        return std::nullopt;
    } else if (line.rfind("reason=", 0) == 0) {
      answer.reason = line.substr(7);
    } else if (line.rfind("log=", 0) == 0) {
      answer.log.push_back(line.substr(4));
    }
  }
  // Without a result line the text is not an answer, and HelperCallFrom then judges the run by
  // pkexec's exit code.
  if (!has_result) return std::nullopt;
  return answer;
}

}  // namespace velmo
