/*
 * Checks a folder path before use. The path is scanned for characters that Allowed refuses, and
 * the first such character ends the check with an error box. A path that passes the scan must then
 * be writable according to IsFolderWritable. Each outcome is written to the log.
 */
#include "app/check_path.h"

#include "app/app_strings.h"
#include "app/context.h"
#include "platform/files.h"

namespace velmo {

namespace {

bool Allowed(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-':
    case '.':
    case '/':
    case ':':
    case '\\':
    case '_':
      return true;
    default:
      return false;
  }
}

}  // namespace

bool CheckPath(AppContext& ctx, const std::string& path, const std::string& label) {
  ctx.log.WriteLog(Repeat('-', 41));
  ctx.log.WriteLog("Il controllo= " + label);
  ctx.log.WriteLog("il path da controllare= " + path);

  for (char c : path) {
    if (Allowed(c)) continue;
    std::string culprit;
    // When the path holds a blank anywhere, the culprit shown is "Space" even if the scan stopped
    // at another character. Only the other case writes the failure line to both logs.
    if (path.find(' ') != std::string::npos) {
      culprit = "Space";
    } else {
      culprit = std::string(1, c);
      std::string line = "Check " + label + " fail = " + path + " " + culprit;
      ctx.log.WriteLog(line);
      ctx.log.WriteCriticalLog(line);
    }
    // The box's line breaks are LF then CR.
    const std::string br = "\n\r";
    ctx.ui->Message(MessageKind::Error, "ERROR!",
                    label + br + rsspecialcharacters.Text() + br + br + path + br + br + "--> " + culprit + " <--" +
                        br + br + rssolspecchar.Text());
    return false;
  }

  // An empty path passes the scan and is judged by the writability test alone.
  if (IsFolderWritable(path)) {
    ctx.log.WriteLog(path + " is Writable");
    ctx.log.WriteLog(path + " --> OK");
    ctx.log.WriteLog(Repeat('-', 41));
    return true;
  }
  ctx.log.WriteLog("Attention please! " + path + " not Writable");
  ctx.log.WriteCriticalLog("Attention please! " + path + " not Writable");
  ctx.ui->Message(MessageKind::Error, "Attention please!", path + " " + rsnotwritable.Text());
  return false;
}

}  // namespace velmo
