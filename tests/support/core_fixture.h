#pragma once

#include "core/files/configuration.h"
#include "core/files/generator.h"
#include "core/log/notifier.h"
#include "core/process_state.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// A fresh program in a temporary folder: the workspace, the installation
// configuration with a known file key, and the status messages it shows.
class CoreFixture : public ::testing::Test {
  protected:
    // The key of these tests, in its 44-character text form.
    static constexpr const char* kKeyText = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";

    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        qputenv("CORVANE_CONFIG", dir_.filePath("config/corvane.ini").toUtf8());
        qputenv("CORVANE_CACHE_DIR", dir_.filePath("cache").toUtf8());
        core::resetProcessState();
        core::Generator::WORKSPACE_DIR = dir_.path();
        // A workspace in use, so that no message carries the note of its
        // making (file_writer_test makes one on purpose).
        ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("CORVANE")));
        core::Configuration::setFileKey(core::Configuration::keyFromText(kKeyText));
        context_ = std::make_unique<QObject>();
        QObject::connect(&core::Notifier::instance(), &core::Notifier::statusMessage,
                         context_.get(), [this](const QString& text) { status_.push_back(text); });
    }

    void TearDown() override {
        context_.reset();
        qunsetenv("CORVANE_CONFIG");
        qunsetenv("CORVANE_CACHE_DIR");
        core::resetProcessState();
    }

    QString path(const QString& relative) const { return dir_.filePath(relative); }
    QString lastStatus() const { return status_.isEmpty() ? QString() : status_.back(); }

    static QByteArray readAll(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void writeAll(const QString& file, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QTemporaryDir dir_;
    QStringList status_;
    std::unique_ptr<QObject> context_;
};
