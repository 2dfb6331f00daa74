#include "runtime/CredentialStore.h"

#include "runtime/SaveFile.h"
#include "runtime/TextInputStream.h"

#include <QtCore/QEventLoop>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <qt6keychain/keychain.h>

#include <map>
#include <sys/stat.h>
#include <type_traits>

namespace rt {

namespace {

Q_LOGGING_CATEGORY(lcCredentials, "brackenmoore.credentials")

constexpr int kBusProbeTimeoutMs = 2000;
const QString kSecretService = QStringLiteral("org.freedesktop.secrets");

// Cheap and bounded: without a session bus address there is nothing to ask
// (libdbus would try to autolaunch one); with one, two calls with a short
// time-out. The Secret Service may be running or merely activatable.
bool secretServiceAnswers() {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (runtimeDir.isEmpty() || !QFileInfo::exists(runtimeDir + QStringLiteral("/bus")))
            return false;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    auto ask = [&](const QString& method, const QVariantList& arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), method);
        call.setArguments(arguments);
        const QDBusMessage reply = bus.call(call, QDBus::Block, kBusProbeTimeoutMs);
        return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0) : QVariant();
    };
    return ask(QStringLiteral("NameHasOwner"), {kSecretService}).toBool() ||
           ask(QStringLiteral("ListActivatableNames"), {}).toStringList().contains(kSecretService);
}

struct JobResult {
    bool finished = false;
    QKeychain::Error error = QKeychain::OtherError;
    QString errorText;
    QByteArray data;
};

// Runs a QtKeychain job to its end or to the time-out. A job that outlives
// the wait deletes itself when it finishes; its answer is then dropped.
template <typename JobT> JobResult runJob(JobT* job) {
    JobResult result;
    job->setAutoDelete(true);
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job*) {
        result.finished = true;
        result.error = job->error();
        result.errorText = job->errorString();
        if constexpr (std::is_same_v<JobT, QKeychain::ReadPasswordJob>) {
            if (result.error == QKeychain::NoError)
                result.data = job->binaryData();
        }
        loop.quit();
    });
    QTimer::singleShot(CredentialStore::kKeyringTimeoutMs, &loop, &QEventLoop::quit);
    job->start();
    if (!result.finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!result.finished)
        result.errorText = QStringLiteral("no answer from the keyring in time");
    return result;
}

bool noBackend(const JobResult& r) {
    return r.finished &&
           (r.error == QKeychain::NoBackendAvailable || r.error == QKeychain::NotImplemented);
}

// The file: one line per key, key and secret percent-encoded and separated by
// a tab, so any bytes survive and one entry is always one line.
using Entries = std::map<std::string, std::string>;

bool readEntries(const FolderItem& file, Entries& entries) {
    if (!file.Exists())
        return true;
    // A file left readable by others (copied in, an old umask) is closed up
    // before it is read.
    struct stat st {};
    if (::stat(file.Path().c_str(), &st) == 0 && (st.st_mode & 077))
        ::chmod(file.Path().c_str(), 0600);
    auto in = file.OpenAsTextFile();
    if (!in)
        return false;
    const QByteArray all = QByteArray::fromStdString(in->ReadAll());
    for (const QByteArray& line : all.split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        if (tab <= 0)
            continue;
        entries[QByteArray::fromPercentEncoding(line.left(tab)).toStdString()] =
            QByteArray::fromPercentEncoding(line.mid(tab + 1)).toStdString();
    }
    return true;
}

bool writeEntries(const FolderItem& file, const Entries& entries) {
    std::string text;
    for (const auto& [key, secret] : entries) {
        text += QByteArray::fromStdString(key).toPercentEncoding().toStdString();
        text += '\t';
        text += QByteArray::fromStdString(secret).toPercentEncoding().toStdString();
        text += '\n';
    }
    return WriteWholeFile(file, text, true);
}

} // namespace

CredentialStore::CredentialStore(FolderItem settingsFolder, Backend backend)
    : folder_(std::move(settingsFolder)),
      keyring_(backend == Backend::FileOnly ? KeyringState::Unavailable : KeyringState::Unknown) {}

bool CredentialStore::UsesKeyring() {
    if (keyring_ == KeyringState::Unknown) {
        keyring_ = secretServiceAnswers() ? KeyringState::Available : KeyringState::Unavailable;
        if (keyring_ == KeyringState::Unavailable)
            qCInfo(lcCredentials) << "no Secret Service on the session bus; passwords go to"
                                  << QString::fromStdString(File().AbsolutePath());
    }
    return keyring_ == KeyringState::Available;
}

std::optional<std::string> CredentialStore::Read(const std::string& key) {
    if (UsesKeyring()) {
        auto* job = new QKeychain::ReadPasswordJob(QString::fromUtf8(kService));
        job->setKey(QString::fromStdString(key));
        const JobResult r = runJob(job);
        if (r.finished && r.error == QKeychain::NoError)
            return r.data.toStdString();
        if (noBackend(r))
            keyring_ = KeyringState::Unavailable;
        else if (!r.finished || r.error != QKeychain::EntryNotFound)
            qCWarning(lcCredentials)
                << "keyring read of" << QString::fromStdString(key) << "failed:" << r.errorText;
    }
    Entries entries;
    if (!readEntries(File(), entries))
        return std::nullopt;
    const auto it = entries.find(key);
    if (it == entries.end())
        return std::nullopt;
    return it->second;
}

bool CredentialStore::Write(const std::string& key, const std::string& secret) {
    if (key.empty())
        return false;
    if (UsesKeyring()) {
        auto* job = new QKeychain::WritePasswordJob(QString::fromUtf8(kService));
        job->setKey(QString::fromStdString(key));
        job->setBinaryData(QByteArray::fromStdString(secret));
        const JobResult r = runJob(job);
        if (r.finished && r.error == QKeychain::NoError) {
            // An older copy in the file would otherwise outlive a change.
            Entries entries;
            if (readEntries(File(), entries) && entries.erase(key))
                writeEntries(File(), entries);
            return true;
        }
        if (!noBackend(r)) {
            qCWarning(lcCredentials)
                << "keyring write of" << QString::fromStdString(key) << "failed:" << r.errorText;
            return false;
        }
        keyring_ = KeyringState::Unavailable;
    }
    Entries entries;
    if (!readEntries(File(), entries))
        return false;
    entries[key] = secret;
    return writeEntries(File(), entries);
}

bool CredentialStore::Remove(const std::string& key) {
    bool ok = true;
    if (UsesKeyring()) {
        auto* job = new QKeychain::DeletePasswordJob(QString::fromUtf8(kService));
        job->setKey(QString::fromStdString(key));
        const JobResult r = runJob(job);
        if (noBackend(r)) {
            keyring_ = KeyringState::Unavailable;
        } else if (!r.finished ||
                   (r.error != QKeychain::NoError && r.error != QKeychain::EntryNotFound)) {
            qCWarning(lcCredentials)
                << "keyring removal of" << QString::fromStdString(key) << "failed:" << r.errorText;
            ok = false;
        }
    }
    Entries entries;
    if (!readEntries(File(), entries))
        return false;
    if (entries.erase(key))
        ok = writeEntries(File(), entries) && ok;
    return ok;
}

} // namespace rt
