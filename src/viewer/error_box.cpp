#include "viewer/error_box.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <string>

#include "graphics/exceptions.h"
#include "graphics/message.h"

namespace viewer {
namespace {

void ShowMessageBox(const QString& caption, const QString& text) {
  // No parent: the box is modal to the whole application and disables every
  // window while it is open, also the one being built or destroyed.
  QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
  // A path may hold '<' or '&'; the message is shown as it is, never as markup.
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

}  // namespace

std::function<void(const QString& caption, const QString& text)> ShowErrorBox = ShowMessageBox;

void HandleException() {
  const std::string text =
      graphics::WithFullStop(graphics::GermanText(graphics::MessageOfCurrentException()));
  ShowErrorBox(QCoreApplication::applicationName(), QString::fromStdString(text));
}

}  // namespace viewer
