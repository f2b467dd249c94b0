#pragma once
// The small dialogs of the window side: the shared input dialog InsertTextDialog (time-outs,
// QEMU memory, proxy, names and help texts), the graphics-card dialog VgaModeDialog and the
// information window AboutDialog. What they show and what "Save" stores is the core's
// (insert_text.h); these only draw the forms.

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/insert_text.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velmo {
struct AppContext;
struct ServiceLinks;
}  // namespace velmo

namespace velmo::gui {

class InsertTextDialog : public QDialog {
  Q_OBJECT
 public:
  // Accepting the texts of a naming mode: false keeps the dialog open (the callee has
  // said why).
  using Apply = std::function<bool(const InsertTextSaved&)>;

  InsertTextDialog(AppContext& ctx, std::string mode, const InsertTextForm& form, Apply apply,
                   QWidget* parent = nullptr);

  // Creates the dialog for `mode`, or nothing for a mode the dialog does not know.
  static std::unique_ptr<InsertTextDialog> Create(AppContext& ctx, const std::string& mode, const NamingTexts& row,
                                                  Apply apply, QWidget* parent);

  QLineEdit* field1() const { return field1_; }
  QLineEdit* field2() const { return field2_; }
  // BtnSave: stores (or hands over) the texts; closes when that succeeded.
  void Save();

 private:
  AppContext& ctx_;
  std::string mode_;
  Apply apply_;
  QLineEdit* field1_ = nullptr;
  QLineEdit* field2_ = nullptr;
};

class VgaModeDialog : public QDialog {
  Q_OBJECT
 public:
  VgaModeDialog(AppContext& ctx, QWidget* parent = nullptr);
  QComboBox* cards() const { return cards_; }
  void Save();

 private:
  AppContext& ctx_;
  QComboBox* cards_ = nullptr;
};

// The program, catalogue and tools-archive versions, credits and disclaimer, and links
// to the project's pages.
class AboutDialog : public QDialog {
  Q_OBJECT
 public:
  AboutDialog(AppContext& ctx, const ServiceLinks& links, const std::string& catalogue_version,
              const std::function<void(const std::string&)>& open_link, QWidget* parent = nullptr);
};

// The tools archive's identification (the first lines of its copyng_VELMO), or nothing
// when the archive or 7-Zip cannot give it.
std::optional<std::string> ToolsArchiveVersion(const AppContext& ctx);

}  // namespace velmo::gui
