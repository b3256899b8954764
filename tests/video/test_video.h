// A small test video made with ffmpeg when a test needs one: a moving test pattern of the given
// length, 320 x 240 at 10 frames a second, without sound.
#pragma once

#include <QProcess>
#include <QStringList>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace tovren::testing {

inline void make_test_video(const std::filesystem::path& path, int seconds = 4) {
  QProcess ffmpeg;
  ffmpeg.start(QStringLiteral("ffmpeg"),
               {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("testsrc=size=320x240:rate=10:duration=%1").arg(seconds), QStringLiteral("-an"),
                QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-q:v"), QStringLiteral("6"),
                QStringLiteral("-f"), QStringLiteral("mp4"), QString::fromStdString(path.string())});
  if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
    throw std::runtime_error("ffmpeg could not make the test video: " + ffmpeg.readAllStandardError().toStdString());
}

}  // namespace tovren::testing
