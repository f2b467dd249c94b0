/*
 * Builds three small modal dialogs and a helper that reads the tools archive's identification.
 * InsertTextDialog gets its ready form from InsertTextShow through Create and shows one or two
 * text fields. On Save it hands the texts to InsertTextSave and, for name or help texts, also to
 * the caller's Apply callback before it closes. VgaModeDialog lists the cards from VgaShow and
 * closes only when VgaSave accepts the choice. AboutDialog shows versions, credits and link
 * buttons; while it is being built it calls ToolsArchiveVersion, which runs 7-Zip and waits for
 * it.
 */
#include "gui/dialogs/general_dialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/context.h"
#include "app/font_size.h"
#include "app/settings_strings.h"
#include "app/tool_table.h"
#include "catalogue/service_links.h"
#include "gui/gui_strings.h"
#include "gui/icons.h"
#include "gui/window_ui.h"
#include "platform/process.h"

namespace velmo::gui {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// A size of 0 or less leaves the inherited point size as it is.
void ApplyFont(QWidget* dialog, int size) {
  QFont font = dialog->font();
  if (size > 0) font.setPointSize(size);
  dialog->setFont(font);
}

}  // namespace

// ---- InsertTextDialog

InsertTextDialog::InsertTextDialog(AppContext& ctx, std::string mode, const InsertTextForm& form, Apply apply,
                                   QWidget* parent)
    : QDialog(parent), ctx_(ctx), mode_(std::move(mode)), apply_(std::move(apply)) {
  setObjectName("InsertTextDialog");
  // The form's title is used when it has one; otherwise the caption is.
  setWindowTitle(Q(form.title.empty() ? form.caption : form.title));
  setModal(true);
  ApplyFont(this, form.font_size);
  auto* layout = new QVBoxLayout(this);
  // Adds a wrapped caption and a line edit, masked as a password when secret is set. When
  // with_default is set it also adds a button that puts default_text back into that field. The
  // default is captured by value, so it stays valid after the form is gone.
  auto add_field = [&](const std::string& label, const std::string& text, bool secret, bool with_default,
                       const std::string& default_text) {
    auto* caption = new QLabel(BoxText(label), this);
    caption->setWordWrap(true);
    layout->addWidget(caption);
    auto* row = new QHBoxLayout;
    auto* field = new QLineEdit(Q(text), this);
    field->setMinimumWidth(360);
    if (secret) field->setEchoMode(QLineEdit::Password);
    row->addWidget(field, 1);
    if (with_default) {
      auto* reset = new QPushButton(Q(form.default_caption), this);
      const QString value = Q(default_text);
      connect(reset, &QPushButton::clicked, field, [field, value] { field->setText(value); });
      row->addWidget(reset);
    }
    layout->addLayout(row);
    return field;
  };
  field1_ = add_field(form.label1, form.text1, false, form.default1, form.default_text1);
  // Without a second field, field2_ stays null, which Save checks before reading it.
  if (form.second_field) field2_ = add_field(form.label2, form.text2, form.secret2, form.default2, form.default_text2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* save = new QPushButton(Q(form.save), this);
  save->setDefault(true);
  auto* clear = new QPushButton(Q(form.clear), this);
  buttons->addWidget(save);
  buttons->addWidget(clear);
  layout->addLayout(buttons);
  connect(save, &QPushButton::clicked, this, &InsertTextDialog::Save);
  connect(clear, &QPushButton::clicked, this, &QDialog::reject);
}

std::unique_ptr<InsertTextDialog> InsertTextDialog::Create(AppContext& ctx, const std::string& mode,
                                                           const NamingTexts& row, Apply apply, QWidget* parent) {
  auto form = InsertTextShow(ctx, mode, row);
  // InsertTextShow gives nothing for an unknown mode, so the caller gets a null pointer instead of
  // a dialog.
  if (!form) return nullptr;
  return std::make_unique<InsertTextDialog>(ctx, mode, *form, std::move(apply), parent);
}

void InsertTextDialog::Save() {
  const std::string text1 = field1_->text().toStdString();
  const std::string text2 = field2_ ? field2_->text().toStdString() : std::string();
  const InsertTextSaved saved = InsertTextSave(ctx_, mode_, text1, text2);
  // A refused save keeps the dialog open with the typed texts.
  if (!saved.saved) return;
  // Apply is asked only when a name or help text came back. Without a callback, or when the
  // callback returns true, the dialog closes; a false answer keeps it open.
  if ((saved.name || saved.help) && apply_ && !apply_(saved)) return;
  accept();
}

// ---- VgaModeDialog

VgaModeDialog::VgaModeDialog(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
  setObjectName("VgaModeDialog");
  const VgaForm form = VgaShow(ctx);
  setWindowTitle(Q(form.caption));
  setModal(true);
  ApplyFont(this, form.font_size);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(Q(form.label), this));
  cards_ = new QComboBox(this);
  for (const auto& card : form.cards) cards_->addItem(Q(card));
  // On a non-editable combo box, a text that matches no card leaves the first card selected.
  cards_->setCurrentText(Q(form.selected));
  layout->addWidget(cards_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* save = new QPushButton(Q(form.save), this);
  auto* clear = new QPushButton(Q(form.clear), this);
  buttons->addWidget(save);
  buttons->addWidget(clear);
  layout->addLayout(buttons);
  connect(save, &QPushButton::clicked, this, &VgaModeDialog::Save);
  connect(clear, &QPushButton::clicked, this, &QDialog::reject);
}

void VgaModeDialog::Save() {
  // A refused choice leaves the dialog open.
  if (VgaSave(ctx_, cards_->currentText().toStdString())) accept();
}

// ---- AboutDialog

std::optional<std::string> ToolsArchiveVersion(const AppContext& ctx) {
  // If 7z.exe cannot be resolved there is no version, and the caller shows its missing-tools text
  // instead.
  auto seven_zip = ResolveTool("7z.exe");
  if (!seven_zip) return std::nullopt;
  ProcessOptions options;
  options.mode = LaunchMode::ReadHidden;
  options.timeout_ms = 10000;
  // Extracts one file of the archive to standard output (-so) with no visible window, giving up
  // after 10 seconds.
  auto run = RunProcess(
      seven_zip->Command({"e", "-so", ctx.layout.ToolsArchive().string(), "ISO/isolinux/copyng_VELMO"}), options);
  if (!run.ok()) return std::nullopt;
  // The package lines: "  syslinux-common 3:6.04~git... (...)".
  std::string versions;
  std::size_t start = 0;
  while (start < run.output.size()) {
    std::size_t end = run.output.find('\n', start);
    if (end == std::string::npos) end = run.output.size();
    std::string line = run.output.substr(start, end - start);
    // Only lines that open with two blanks are kept, with those blanks removed, and they are
    // joined by newlines. For example, "  syslinux-common 3:6.04" gives "syslinux-common 3:6.04",
    // while a heading line with no indent is dropped.
    if (line.rfind("  ", 0) == 0) versions += (versions.empty() ? "" : "\n") + line.substr(2);
    // After the last line end, start moves past the size and ends the loop. A final line with no
    // line end is still read, because end falls back to the size.
    start = end + 1;
  }
  if (versions.empty()) return std::nullopt;
  return versions;
}

AboutDialog::AboutDialog(AppContext& ctx, const ServiceLinks& links, const std::string& catalogue_version,
                         const std::function<void(const std::string&)>& open_link, QWidget* parent)
    : QDialog(parent) {
  setObjectName("AboutDialog");
  setWindowTitle(Q(rsinformation.Text()));
  setModal(true);
  ApplyFont(this, DialogFontSize(ctx));
  auto* layout = new QVBoxLayout(this);
  auto* head = new QHBoxLayout;
  auto* logo = new QLabel(this);
  logo->setPixmap(DrawPicture(Picture::Program, 64));
  head->addWidget(logo);
  auto* title = new QLabel(QString("<b style='font-size:16pt'>%1</b>").arg(kProgramTitle), this);
  head->addWidget(title, 1);
  layout->addLayout(head);

  auto* form = new QFormLayout;
  form->addRow(Q(rsinfoprogram.Text()), new QLabel(Q(ctx.program_version), this));
  form->addRow(Q(rsinfocatalogue.Text()), new QLabel(Q(catalogue_version), this));
  auto tools = ToolsArchiveVersion(ctx);
  auto* tools_label = new QLabel(Q(tools.value_or(rsinfotoolsmissing.Text())), this);
  tools_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A long version text wraps in its own column: the captions keep their whole width.
  tools_label->setWordWrap(true);
  // Together with the word wrap above, these keep each caption and its value on one row while the
  // value column takes the free width.
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  form->setRowWrapPolicy(QFormLayout::DontWrapRows);
  form->addRow(Q(rsinfotools.Text()), tools_label);
  layout->addLayout(form);

  for (const ResourceString* text : {&rsinfocredits, &rsinfodisclaimer}) {
    auto* label = new QLabel(BoxText(text->Text()), this);
    label->setWordWrap(true);
    label->setMaximumWidth(520);
    layout->addWidget(label);
  }

  auto* buttons = new QHBoxLayout;
  const std::string suffix = "?utm_source=app_" + ctx.program_version;
  const std::pair<const ResourceString*, std::string> pages[] = {{&rsinfoweb, links.link_velmo()},
                                                                 {&rsinfochangelog, links.link_changelog()},
                                                                 {&rsinfocontact, links.link_contact()}};
  for (const auto& [caption, address] : pages) {
    auto* button = new QPushButton(Q(caption->Text()), this);
    // A page the catalogue gives no real address for is not offered.
    button->setVisible(IsUsableAddress(address));
    // Every page address gets the same query suffix carrying the program version: the address,
    // then "?utm_source=app_", then the version text.
    const std::string target = address + suffix;
    // Hidden buttons are still connected; they just cannot be clicked while hidden.
    connect(button, &QPushButton::clicked, this, [open_link, target] { open_link(target); });
    buttons->addWidget(button);
  }
  buttons->addStretch(1);
  auto* close = new QPushButton(Q(rsinfoclose.Text()), this);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  buttons->addWidget(close);
  layout->addLayout(buttons);
}

}  // namespace velmo::gui
