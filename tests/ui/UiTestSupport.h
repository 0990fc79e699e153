/*
 * Lets the window tests record message boxes instead of showing them, and read, write and check
 * files by path. A test hands a TRecordingBoxes to TApplication::SetMessageBoxes and then compares
 * its Boxes.
 */
#pragma once
// Shared by the window tests: a message-box recorder in place of the real
// boxes, and file helpers.

#include <QFile>
#include <QString>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "Application.h"
#include "Controls.h"

struct TRecordedBox {
  bool Error;
  QString Caption;
  QString Text;
};

// Each call adds one entry, in call order, and nothing is ever removed, so the tests count the
// calls.
class TRecordingBoxes final : public IMessageBoxes {
 public:
  void ShowMessage(const UnicodeString& Caption, const UnicodeString& Text) override {
    Boxes.push_back({false, ToQString(Caption), ToQString(Text)});
  }
  void ShowError(const UnicodeString& Caption, const UnicodeString& Text) override {
    Boxes.push_back({true, ToQString(Caption), ToQString(Text)});
  }
  // Stored as a non-error entry whose Text holds the whole list's text.
  void ShowReport(const UnicodeString& Caption, const TStringList& Report) override {
    Boxes.push_back({false, ToQString(Caption), ToQString(Report.Text())});
  }
  std::vector<TRecordedBox> Boxes;
};

inline QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  // A file that cannot be opened reads as empty bytes.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

inline unsigned FileMode(const QString& path) {
  struct stat st {};
  // Permission bits only, so 0600 compares directly; a missing file gives 0.
  return ::stat(path.toLocal8Bit().constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}
