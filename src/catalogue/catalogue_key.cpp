/*
 * Turns the Catalogue pass-phrase and key-constant settings, or their built-in defaults, into the
 * catalogue key by deciphering the constant with the pass phrase.
 */
#include "catalogue/catalogue_key.h"

#include "app/context.h"
#include "catalogue/cipher.h"

namespace velmo {

std::string DeriveKey(const std::string& pass_phrase, const std::string& key_constant) {
  return DecipherText(key_constant, pass_phrase);
}

std::string SettingsCatalogueKey(const AppContext& ctx) {
  std::string pass_phrase = ctx.settings.ReadString("Catalogue", "PassPhrase", kDefaultPassPhrase);
  std::string constant = ctx.settings.ReadString("Catalogue", "KeyConstant", kDefaultKeyConstant);
  return DeriveKey(pass_phrase, constant);
}

std::string DeriveCatalogueKey(AppContext& ctx) {
  std::string key = SettingsCatalogueKey(ctx);
  // A too-short key is logged but still returned, so the caller decides what to do.
  if (!IsUsableKey(key)) ctx.log.WriteCriticalLog("KS fail");
  return key;
}

}  // namespace velmo
