/*
 * Builds the contents of the shared text-input dialog and the graphics-card dialog, then checks
 * and stores what the person typed. One mode string picks both the form that InsertTextShow fills
 * and the branch that InsertTextSave takes. NumberKey keeps each number mode's section, key and
 * fallback in one place, so showing and saving use the same setting. The naming modes store
 * nothing themselves and hand the typed texts back to the caller.
 */
#include "app/insert_text.h"

#include <climits>

#include "app/context.h"
#include "app/font_size.h"
#include "app/proxy_secret.h"
#include "app/settings_strings.h"

namespace velmo {

namespace {

// Covers all seven naming modes; both callers test it only after the ISO and Text_help pairs, so
// there it picks out the three NAME_TEXT modes.
bool IsNamingMode(std::string_view mode) {
  return mode == "NAME_ISO" || mode == "NAME_ISO_Ex" || mode == "Text_help" || mode == "Text_help_Ex" ||
         mode == "NAME_TEXT" || mode == "NAME_TEXT_Ex" || mode == "NAME_TEXT_SofEng";
}

std::string HelpLabel(const AppContext& ctx, const std::string& name) {
  return FormatRs(rsrewriteth, "%s", {name}, "Rewrite text help for " + name, &ctx.log);
}

// The time-out and memory modes: section and key of the number.
bool NumberKey(std::string_view mode, const char*& section, const char*& key, const char*& fallback) {
  // The fallback is passed to ReadString when the form is shown: "400" for both time-outs and
  // "512" for memory.
  if (mode == "ISO") {
    section = "ISO", key = "TimeoutISO", fallback = "400";
  } else if (mode == "USB") {
    section = "USB", key = "TimeoutUSB", fallback = "400";
  } else if (mode == "memoryRAM") {
    section = "Qemu", key = "memoryRAM", fallback = "512";
  } else {
    // Any other mode leaves the three outputs unset, so callers must check the result before using
    // them.
    return false;
  }
  return true;
}

}  // namespace

bool IsWholeNumber(const std::string& text) {
  // The sign is skipped for the digit check but is still seen by stoll. Allowing at most ten
  // digits keeps stoll from overflowing, and the range test then refuses values such as
  // 9999999999. An empty text or a lone sign fails the i == size test.
  size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
  if (i == text.size() || text.size() - i > 10) return false;
  for (size_t j = i; j < text.size(); ++j)
    if (text[j] < '0' || text[j] > '9') return false;
  long long value = std::stoll(text);
  return value >= INT_MIN && value <= INT_MAX;
}

std::optional<InsertTextForm> InsertTextShow(const AppContext& ctx, std::string_view mode, const NamingTexts& row) {
  InsertTextForm form;
  form.caption = rssettings.Text();
  form.default_caption = rsdefault.Text();
  form.save = rssave.Text();
  form.clear = rsclear.Text();
  form.font_size = DialogFontSize(ctx);
  form.default_text1 = row.default_name;

  const char *section, *key, *fallback;
  if (NumberKey(mode, section, key, fallback)) {
    form.text1 = ctx.settings.ReadString(section, key, fallback);
    if (mode == "memoryRAM") {
      form.title = rssettitleram.Text();
      form.label1 = rssetmemoryram.Text() + "\n\r" + rsexampleram.Text();
    } else {
      std::string m(mode);
      form.title = rstitletout.Text();
      form.label1 = FormatRs(rssettimeoutboot, "%s", {m}, "Set timeout, in seconds, for boot " + m, &ctx.log);
    }
  } else if (mode == "proxy") {
    form.title = rssetproxy.Text();
    form.label1 = rssetproxyuser.Text();
    form.text1 = ctx.settings.ReadString("Download", "proxy_user");
    form.second_field = true;
    form.label2 = rssetproxypass.Text();
    // The password comes from ReadProxyPassword rather than the settings file, and the field is
    // masked.
    form.text2 = ReadProxyPassword(ctx);
    form.secret2 = true;
  } else if (mode == "NAME_ISO" || mode == "NAME_ISO_Ex") {
    form.title = rssetnamesoft.Text();
    form.label1 = rsrenamesoft.Text();
    form.text1 = row.name;
    // Only NAME_ISO gets a Default button, whose text is the row's default_name set above.
    form.default1 = mode == "NAME_ISO";
  } else if (mode == "Text_help" || mode == "Text_help_Ex") {
    form.title = rssettexthelp.Text();
    form.label1 = HelpLabel(ctx, row.name);
    form.text1 = row.help;
    form.default1 = mode == "Text_help";
    // This replaces the default_name set at the top with the row's default help text.
    form.default_text1 = row.default_help;
  } else if (IsNamingMode(mode)) {  // NAME_TEXT, NAME_TEXT_Ex, NAME_TEXT_SofEng
    form.title = rssettexthelp.Text();
    form.label1 = rsrenamesoft.Text();
    form.text1 = row.name;
    form.second_field = true;
    form.label2 = HelpLabel(ctx, row.name);
    form.text2 = row.help;
    // Only catalogue rows have catalogue values to go back to.
    form.default1 = form.default2 = mode == "NAME_TEXT";
    form.default_text2 = row.default_help;
  } else {
    return std::nullopt;
  }
  return form;
}

InsertTextSaved InsertTextSave(AppContext& ctx, std::string_view mode, const std::string& text1,
                               const std::string& text2) {
  InsertTextSaved out;
  const char *section, *key, *fallback;
  if (NumberKey(mode, section, key, fallback)) {
    // "0", "-5" and "+30" pass; "3.5" or an empty text show the invalid-number message and leave
    // saved false, so the dialog stays open.
    if (!IsWholeNumber(text1)) {
      ctx.ui->Message(MessageKind::Error, rssettings.Text(), rsinvalidfn.Text());
      return out;
    }
    ctx.settings.WriteString(section, key, text1);
    out.saved = true;
  } else if (mode == "proxy") {
    if (text1.empty() || text2.empty()) {
      ctx.ui->Message(MessageKind::Error, rssettings.Text(), rsincomparam.Text());
      return out;
    }
    // The password is stored first. Only when that works are the user name written and the old
    // proxy_pass key removed from the settings file, so a failed save writes neither.
    if (!WriteProxyPassword(ctx, text2)) {
      ctx.ui->Message(MessageKind::Error, rssettings.Text(), rsproxypassnotsaved.Text());
      return out;
    }
    ctx.settings.WriteString("Download", "proxy_user", text1);
    ctx.settings.DeleteKey("Download", "proxy_pass");
    out.saved = true;
  } else if (mode == "NAME_ISO" || mode == "NAME_ISO_Ex") {
    out.name = text1;
    out.saved = true;
  } else if (mode == "Text_help" || mode == "Text_help_Ex") {
    out.help = text1;
    out.saved = true;
  } else if (IsNamingMode(mode)) {
    // Both texts are logged before they are returned; nothing is written to the settings here.
    ctx.log.WriteLog("NomeSoftware=" + text1);
    ctx.log.WriteLog("TexctHelp=" + text2);
    out.name = text1;
    out.help = text2;
    out.saved = true;
  }
  return out;
}

VgaForm VgaShow(const AppContext& ctx) {
  VgaForm form;
  form.caption = rssetvga.Text();
  form.label = rssetvgacard.Text();
  form.cards = {"std", "cirrus", "vmware"};
  form.selected = ctx.settings.ReadString("Qemu", "VGA", "cirrus");
  form.save = rssave.Text();
  form.clear = rsclear.Text();
  form.font_size = DialogFontSize(ctx);
  return form;
}

bool VgaSave(AppContext& ctx, const std::string& card) {
  // The card is checked against the same three names that VgaShow offers, so no other value
  // reaches Qemu/VGA.
  if (card != "std" && card != "cirrus" && card != "vmware") return false;
  // Returns what WriteString reports, so a failed write also gives false.
  return ctx.settings.WriteString("Qemu", "VGA", card);
}

}  // namespace velmo
