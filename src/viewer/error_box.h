#pragma once
// The application's one error handler. Every exception that leaves an event
// handler ends here and is shown in a modal message box; nothing else catches.

#include <QString>
#include <functional>

namespace viewer {

// Shows an error box with one OK button and the stop icon. Tests put a
// recorder in its place.
extern std::function<void(const QString& caption, const QString& text)> ShowErrorBox;

// Reports the exception being handled: its message with the full-stop rule,
// captioned with the application title. Call only inside a catch block.
void HandleException();

// Runs one event handler. Whatever it throws is reported here, so that no
// exception ever travels through Qt's event dispatch.
template <class Handler>
void CallHandler(Handler&& handler) {
  try {
    handler();
  } catch (...) {
    HandleException();
  }
}

}  // namespace viewer
