#include "runtime/CredentialStore.h"

#include "runtime/SaveFile.h"
#include "runtime/TextInputStream.h"
#include "runtime/Thread.h"

#include <QtCore/QEventLoop>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <qt6keychain/keychain.h>

#include <functional>
#include <map>
#include <sys/stat.h>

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

bool noBackend(QKeychain::Error e) {
    return e == QKeychain::NoBackendAvailable || e == QKeychain::NotImplemented;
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

struct CredentialStore::Answer {
    bool answered = false;
    QKeychain::Error error = QKeychain::OtherError;
    QString errorText;
    QByteArray data;
};

CredentialStore::CredentialStore(FolderItem settingsFolder, Backend backend)
    : folder_(std::move(settingsFolder)),
      keyring_(backend == Backend::FileOnly ? KeyringState::Unavailable : KeyringState::Unknown) {}

CredentialStore& CredentialStore::ForFolder(const FolderItem& settingsFolder) {
    // Never destroyed: a job that outlived its wait may still report to a
    // store while the program exits.
    static auto* stores = new std::map<std::string, std::unique_ptr<CredentialStore>>;
    // By path alone: a folder's AbsolutePath gains a "/" once it exists.
    std::string key = settingsFolder.Path().string();
    while (key.size() > 1 && key.back() == '/')
        key.pop_back();
    auto& store = (*stores)[key];
    if (!store)
        store = std::make_unique<CredentialStore>(settingsFolder);
    return *store;
}

bool CredentialStore::UsesKeyring() {
    if (keyring_ == KeyringState::Unknown) {
        keyring_ = secretServiceAnswers() ? KeyringState::Available : KeyringState::Unavailable;
        if (keyring_ == KeyringState::Unavailable)
            qCInfo(lcCredentials) << "no Secret Service on the session bus; passwords go to"
                                  << QString::fromStdString(File().AbsolutePath());
    }
    return keyring_ == KeyringState::Available;
}

std::vector<CredentialStore::Answer> CredentialStore::keyringRound(const std::vector<Change>& steps,
                                                                   bool reading) {
    std::vector<Answer> answers(steps.size());
    if (*stalledJobs_ > 0 || steps.empty())
        return answers;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    std::size_t next = 0;
    bool over = false;
    QKeychain::Job* inFlight = nullptr;
    std::function<void()> startNext = [&] {
        if (next == steps.size()) {
            over = true;
            loop.quit();
            return;
        }
        const std::size_t i = next++;
        const Change& step = steps[i];
        const QString service = QString::fromUtf8(kService);
        QKeychain::Job* job = nullptr;
        if (reading) {
            job = new QKeychain::ReadPasswordJob(service);
        } else if (step.secret) {
            auto* write = new QKeychain::WritePasswordJob(service);
            write->setBinaryData(QByteArray::fromStdString(*step.secret));
            job = write;
        } else {
            job = new QKeychain::DeletePasswordJob(service);
        }
        job->setAutoDelete(true);
        job->setKey(QString::fromStdString(step.key));
        inFlight = job;
        QObject::connect(job, &QKeychain::Job::finished, &loop, [&, i, job](QKeychain::Job*) {
            inFlight = nullptr;
            Answer& a = answers[i];
            a.answered = true;
            a.error = job->error();
            a.errorText = job->errorString();
            if (reading && a.error == QKeychain::NoError)
                a.data = static_cast<QKeychain::ReadPasswordJob*>(job)->binaryData();
            if (a.error != QKeychain::NoError && a.error != QKeychain::EntryNotFound) {
                // The keyring refuses or is missing: asking on would cost
                // another wait for the same answer.
                over = true;
                loop.quit();
                return;
            }
            startNext();
        });
        deadline.start(kKeyringTimeoutMs);
        job->start();
    };
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        over = true;
        loop.quit();
    });
    startNext();
    if (!over)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (inFlight) {
        // It keeps QtKeychain's queue until it ends; the store stays off the
        // keyring until then.
        ++*stalledJobs_;
        QObject::connect(inFlight, &QKeychain::Job::finished, inFlight,
                         [stalled = std::weak_ptr<int>(stalledJobs_)](QKeychain::Job*) {
                             if (const auto count = stalled.lock())
                                 --*count;
                         });
        qCWarning(lcCredentials) << "no answer from the keyring in time";
    }
    return answers;
}

std::optional<std::string> CredentialStore::Read(const std::string& key) {
    return ReadMany({key})[key];
}

std::map<std::string, std::optional<std::string>>
CredentialStore::ReadMany(const std::vector<std::string>& keys, std::set<std::string>* unknown) {
    std::map<std::string, std::optional<std::string>> result;
    runOnMainStack([&] { result = readManyHere(keys, unknown); });
    return result;
}

std::map<std::string, std::optional<std::string>>
CredentialStore::readManyHere(const std::vector<std::string>& keys,
                              std::set<std::string>* unknown) {
    if (unknown)
        unknown->clear();
    // The keys the keyring gave no answer for, neither a secret nor "none".
    std::set<std::string> unanswered;
    std::map<std::string, std::optional<std::string>> result;
    std::vector<Change> wanted;
    for (const std::string& key : keys) {
        if (!result.emplace(key, std::nullopt).second || key.empty())
            continue;
        wanted.push_back({key, std::nullopt});
    }
    if (!wanted.empty() && UsesKeyring()) {
        const std::vector<Answer> answers = keyringRound(wanted, true);
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            const Answer& a = answers[i];
            if (a.answered && a.error == QKeychain::NoError)
                result[wanted[i].key] = a.data.toStdString();
            else if (a.answered && noBackend(a.error))
                keyring_ = KeyringState::Unavailable;
            else if (a.answered && a.error != QKeychain::EntryNotFound)
                qCWarning(lcCredentials)
                    << "keyring read of" << QString::fromStdString(wanted[i].key)
                    << "failed:" << a.errorText;
            if (!a.answered ||
                (a.error != QKeychain::NoError && a.error != QKeychain::EntryNotFound))
                unanswered.insert(wanted[i].key);
        }
        // Without a keyring the file is the whole store: what it lacks is
        // not stored anywhere.
        if (keyring_ != KeyringState::Available)
            unanswered.clear();
    }
    const auto report = [&] {
        if (!unknown)
            return;
        for (const std::string& key : unanswered)
            if (!result[key])
                unknown->insert(key);
    };
    // The file answers for every key the keyring did not: secrets saved while
    // no keyring answered stay readable.
    bool missing = false;
    for (const Change& w : wanted)
        missing = missing || !result[w.key];
    if (!missing)
        return result;
    Entries entries;
    if (!readEntries(File(), entries)) {
        // A file that is there but cannot be read may hold any of them.
        for (const Change& w : wanted)
            unanswered.insert(w.key);
        report();
        return result;
    }
    for (const Change& w : wanted) {
        if (result[w.key])
            continue;
        if (const auto it = entries.find(w.key); it != entries.end())
            result[w.key] = it->second;
    }
    report();
    return result;
}

bool CredentialStore::Write(const std::string& key, const std::string& secret) {
    return Apply({{key, secret}});
}

bool CredentialStore::Remove(const std::string& key) {
    return Apply({{key, std::nullopt}});
}

bool CredentialStore::Apply(const std::vector<Change>& changes) {
    bool ok = false;
    runOnMainStack([&] { ok = applyHere(changes); });
    return ok;
}

bool CredentialStore::applyHere(const std::vector<Change>& changes) {
    bool ok = true;
    std::vector<Change> valid;
    for (const Change& c : changes) {
        if (c.key.empty())
            ok = false;
        else
            valid.push_back(c);
    }
    // Per change: whether the keyring took it.
    std::vector<bool> inKeyring(valid.size(), false);
    if (!valid.empty() && UsesKeyring()) {
        const std::vector<Answer> answers = keyringRound(valid, false);
        for (std::size_t i = 0; i < valid.size(); ++i) {
            const Answer& a = answers[i];
            const bool removal = !valid[i].secret;
            if (a.answered &&
                (a.error == QKeychain::NoError || (removal && a.error == QKeychain::EntryNotFound)))
                inKeyring[i] = true;
            else if (a.answered && noBackend(a.error))
                keyring_ = KeyringState::Unavailable;
        }
    }
    const bool keyring = keyring_ == KeyringState::Available;
    Entries entries;
    if (!readEntries(File(), entries)) {
        // Only what the keyring alone has done stands.
        for (std::size_t i = 0; i < valid.size(); ++i)
            ok = ok && inKeyring[i] && valid[i].secret;
        return ok;
    }
    bool changed = false;
    for (std::size_t i = 0; i < valid.size(); ++i) {
        const Change& c = valid[i];
        if (inKeyring[i] || !c.secret) {
            // An older copy in the file would otherwise outlive a change; a
            // removal clears the file whatever the keyring said.
            changed = entries.erase(c.key) > 0 || changed;
            if (!inKeyring[i] && keyring) {
                qCWarning(lcCredentials)
                    << "keyring removal of" << QString::fromStdString(c.key) << "failed";
                ok = false;
            }
            continue;
        }
        if (keyring) {
            qCWarning(lcCredentials)
                << "keyring write of" << QString::fromStdString(c.key) << "failed";
            ok = false;
            continue;
        }
        entries[c.key] = *c.secret;
        changed = true;
    }
    if (changed)
        ok = writeEntries(File(), entries) && ok;
    return ok;
}

} // namespace rt
