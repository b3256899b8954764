// A desktop portal's file chooser for window tests: it takes the name org.freedesktop.portal.Desktop
// on the test's private session bus (a connection of its own, so the program's calls really cross
// the bus) and answers every OpenFile with the files the test named, as the Response signal of the
// request object the call asked for. It keeps what the program asked.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <filesystem>
#include <vector>

namespace tovren::testing {

class TestFilePortal : public QObject {
  Q_OBJECT
 public:
  TestFilePortal();
  ~TestFilePortal() override;

  // False when the bus name could not be taken (another portal runs).
  bool registered() const { return registered_; }
  // What the next OpenFile answers: these files, or (empty) the user's cancel.
  void answer_with(std::vector<std::filesystem::path> files) { files_ = std::move(files); }

  int calls() const { return calls_; }
  int save_calls() const { return save_calls_; }
  const QString& last_title() const { return last_title_; }
  const QVariantMap& last_options() const { return last_options_; }

  // Called by the bus adaptor.
  QString open_file(const QString& title, const QVariantMap& options, const QString& sender);
  QString save_file(const QString& title, const QVariantMap& options, const QString& sender);

 private:
  QString answer(const QString& title, const QVariantMap& options, const QString& sender);
  QDBusConnection bus_;
  bool registered_ = false;
  std::vector<std::filesystem::path> files_;
  int calls_ = 0;
  int save_calls_ = 0;
  QString last_title_;
  QVariantMap last_options_;
};

}  // namespace tovren::testing
