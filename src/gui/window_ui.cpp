/*
 * Implements UiPort on the main window. Every call is routed through OnWindowThread, so the
 * widgets are touched only from the window's thread. Boxes and dialogs go either to Qt or, when
 * dialogs_ is set, wholly to that port. Status texts, report lines and progress values go to the
 * widgets in controls_ and are also copied to dialogs_, and a null control is simply skipped.
 */
#include "gui/window_ui.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStringList>
#include <QThread>

#include "app/app_strings.h"
#include "app/context.h"
#include "gui/widgets.h"

namespace velmo::gui {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// An empty title falls back to the program's title.
QString Title(const std::string& title) { return title.empty() ? QString(kProgramTitle) : Q(title); }

}  // namespace

QString QtFilter(const std::string& filter) {
  const QStringList parts = Q(filter).split('|');
  QStringList out;
  // "Disk Image|*.iso;*.img|All|*.*" becomes "Disk Image (*.iso *.img);;All (*.*)"; a trailing
  // name with no pattern is dropped.
  for (int i = 0; i + 1 < parts.size(); i += 2) out << parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
  return out.join(";;");
}

QString BoxText(const std::string& text) {
  QString out = Q(text);
  // CR LF has to be replaced first; replacing a lone CR first would turn "\r\n" into two line
  // breaks.
  out.replace("\r\n", "\n");
  out.replace("\n\r", "\n");
  out.replace('\r', '\n');
  return out;
}

WindowUi::WindowUi(QObject* parent) : QObject(parent) {}

void WindowUi::OnWindowThread(const std::function<void()>& work) {
  // thread() is the thread this object lives on. A blocking queued call made from that same thread
  // would wait on itself, so work runs directly here.
  if (QThread::currentThread() == thread()) {
    work();
    return;
  }
  // Capturing work by reference holds up because the caller stays blocked until the lambda has
  // run.
  QMetaObject::invokeMethod(
      this, [&work] { work(); }, Qt::BlockingQueuedConnection);
}

void WindowUi::Message(MessageKind kind, const std::string& title, const std::string& text) {
  OnWindowThread([&] {
    // With another port set, no Qt box is shown at all.
    if (dialogs_) return dialogs_->Message(kind, title, text);
    QMessageBox::Icon icon = kind == MessageKind::Error     ? QMessageBox::Critical
                             : kind == MessageKind::Warning ? QMessageBox::Warning
                                                            : QMessageBox::Information;
    QMessageBox box(icon, Title(title), BoxText(text), QMessageBox::Ok, controls_.parent);
    // If a wait cursor is active, an arrow is pushed over it for the box and popped afterwards, so
    // the wait cursor returns.
    const bool busy = QApplication::overrideCursor() != nullptr;
    if (busy) QApplication::setOverrideCursor(Qt::ArrowCursor);
    box.exec();
    if (busy) QApplication::restoreOverrideCursor();
  });
}

bool WindowUi::Question(const std::string& title, const std::string& text) {
  bool answer = false;
  OnWindowThread([&] {
    if (dialogs_) {
      answer = dialogs_->Question(title, text);
      return;
    }
    // The buttons speak the program's language, as the question does.
    QMessageBox box(QMessageBox::Question, Title(title), BoxText(text), QMessageBox::Yes | QMessageBox::No,
                    controls_.parent);
    // Defaulting to No means a stray Enter does not confirm.
    box.setDefaultButton(QMessageBox::No);
    box.button(QMessageBox::Yes)->setText(Q(rsyes.Text()));
    box.button(QMessageBox::No)->setText(Q(rsno.Text()));
    // A box during a wait is answered with the ordinary pointer.
    const bool busy = QApplication::overrideCursor() != nullptr;
    if (busy) QApplication::setOverrideCursor(Qt::ArrowCursor);
    answer = box.exec() == QMessageBox::Yes;
    if (busy) QApplication::restoreOverrideCursor();
  });
  return answer;
}

std::optional<std::string> WindowUi::ChooseFolder(const std::string& title, const std::string& start) {
  std::optional<std::string> chosen;
  OnWindowThread([&] {
    if (dialogs_) {
      chosen = dialogs_->ChooseFolder(title, start);
      return;
    }
    QString folder = QFileDialog::getExistingDirectory(controls_.parent, Title(title), Q(start));
    // A cancelled dialog returns an empty string, which is reported as no choice.
    if (!folder.isEmpty()) chosen = folder.toStdString();
  });
  return chosen;
}

std::optional<std::string> WindowUi::ChooseFile(const std::string& title, const std::string& start,
                                                const std::string& filter) {
  std::optional<std::string> chosen;
  OnWindowThread([&] {
    if (dialogs_) {
      chosen = dialogs_->ChooseFile(title, start, filter);
      return;
    }
    QString file = QFileDialog::getOpenFileName(controls_.parent, Title(title), Q(start), QtFilter(filter));
    if (!file.isEmpty()) chosen = file.toStdString();
  });
  return chosen;
}

std::optional<std::string> WindowUi::ChooseSaveFile(const std::string& title, const std::string& start,
                                                    const std::string& filter) {
  std::optional<std::string> chosen;
  OnWindowThread([&] {
    if (dialogs_) {
      chosen = dialogs_->ChooseFile(title, start, filter);
      return;
    }
    // The same dialog on every desktop (and under the offscreen platform of the tests).
    QString file = QFileDialog::getSaveFileName(controls_.parent, Title(title), Q(start), QtFilter(filter), nullptr,
                                                QFileDialog::DontUseNativeDialog);
    if (!file.isEmpty()) chosen = file.toStdString();
  });
  return chosen;
}

void WindowUi::SetStatus(int panel, const std::string& text) {
  OnWindowThread([&] {
    // Both the widget and the other port receive the text; either one may be absent.
    if (controls_.status_bar) controls_.status_bar->setPanel(panel, Q(text));
    if (dialogs_) dialogs_->SetStatus(panel, text);
  });
}

void WindowUi::SetStatusLabel(const std::string& text) {
  OnWindowThread([&] {
    if (controls_.status_label) {
      controls_.status_label->setText(Q(text));
      // repaint() paints at once rather than on a later pass of the event loop, which may not come
      // while the window's thread is busy.
      controls_.status_label->repaint();
    }
    if (dialogs_) dialogs_->SetStatusLabel(text);
  });
}

void WindowUi::AddReport(const std::string& line) {
  OnWindowThread([&] {
    if (controls_.report) {
      QString text = BoxText(line);
      // A ruler (a line of dashes) as wide as the pane at most: wrapped, it would read
      // as a stray line of its own.
      if (text.size() > 20 && text.count('-') == text.size()) {
        const int dash = controls_.report->fontMetrics().horizontalAdvance('-');
        const int fits = dash > 0 ? (controls_.report->viewport()->width() - 12) / dash : 0;
        if (fits > 20 && fits < text.size()) text.truncate(fits);
      }
      controls_.report->appendPlainText(text);
      // Keeps the newest line in view.
      controls_.report->verticalScrollBar()->setValue(controls_.report->verticalScrollBar()->maximum());
    }
    if (dialogs_) dialogs_->AddReport(line);
  });
}

void WindowUi::ClearReport() {
  OnWindowThread([&] {
    if (controls_.report) controls_.report->clear();
    if (dialogs_) dialogs_->ClearReport();
  });
}

void WindowUi::SetProgress(int bar, std::int64_t position, std::int64_t max) {
  OnWindowThread([&] {
    // Bar 1 is bar1; any other number targets bar2.
    TextProgressBar* target = bar == 1 ? controls_.bar1 : controls_.bar2;
    if (target) {
      target->setMaximum64(max);
      target->setPosition64(position);
    }
    if (dialogs_) dialogs_->SetProgress(bar, position, max);
  });
}

}  // namespace velmo::gui
