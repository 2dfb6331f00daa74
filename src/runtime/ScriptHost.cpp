#include "runtime/ScriptHost.h"

#include "runtime/Thread.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaMethod>
#include <QtCore/QMetaProperty>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QThread>
#include <QtCore/QVariant>
#include <QtQml/QJSEngine>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace rt {

namespace {

const QString kScriptFile = QStringLiteral("script");
const QString kHostFile = QStringLiteral("host");

// Interrupts the engine once the script has run for the limit. The clock
// stops while the script waits for the host (pause/resume nest). The thread
// ends in the destructor, which the owner runs before the engine goes.
class Watchdog {
public:
    Watchdog(QJSEngine& engine, int limitMs) : engine_(engine) {
        if (limitMs <= 0)
            return;
        remaining_ = std::chrono::milliseconds(limitMs);
        deadline_ = Clock::now() + remaining_;
        thread_ = std::thread([this] { watch(); });
    }
    ~Watchdog() {
        if (!thread_.joinable())
            return;
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    void pause() {
        std::lock_guard lock(mutex_);
        if (pauses_++ == 0)
            remaining_ = deadline_ - Clock::now();
    }
    void resume() {
        {
            std::lock_guard lock(mutex_);
            if (--pauses_ == 0)
                deadline_ = Clock::now() + remaining_;
        }
        wake_.notify_one();
    }
    bool fired() const {
        std::lock_guard lock(mutex_);
        return fired_;
    }

private:
    using Clock = std::chrono::steady_clock;

    void watch() {
        std::unique_lock lock(mutex_);
        while (!stop_) {
            if (pauses_ > 0) {
                wake_.wait(lock);
                continue;
            }
            if (Clock::now() >= deadline_) {
                fired_ = true;
                // Thread-safe by QJSEngine's contract; the engine checks the
                // flag in loops and calls and throws an uncatchable error.
                engine_.setInterrupted(true);
                return;
            }
            wake_.wait_until(lock, deadline_);
        }
    }

    QJSEngine& engine_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    Clock::duration remaining_{};
    Clock::time_point deadline_{};
    int pauses_ = 0;
    bool stop_ = false;
    bool fired_ = false;
    std::thread thread_;
};

// Blanks the apostrophe comment lines, keeping every line break (CR, LF or
// CRLF, all of which the engine counts) so that line numbers stay those of the
// source.
std::string blankCommentLines(const std::string& source) {
    std::string out;
    out.reserve(source.size());
    std::size_t i = 0;
    const std::size_t n = source.size();
    while (i < n) {
        std::size_t end = source.find_first_of("\r\n", i);
        if (end == std::string::npos)
            end = n;
        std::size_t first = i;
        if (i == 0 && source.compare(0, 3, "\xEF\xBB\xBF") == 0)
            first = 3;
        while (first < end && (source[first] == ' ' || source[first] == '\t'))
            ++first;
        if (!(first < end && source[first] == '\''))
            out.append(source, i, end - i);
        std::size_t next = end;
        if (next < n && source[next] == '\r')
            ++next;
        if (next < n && source[next] == '\n')
            ++next;
        out.append(source, end, next - end);
        i = next;
    }
    return out;
}

struct Frame {
    QString function;
    int line = 0;
    QString file;
};

// The engine's stack trace lines read "function:line:column:file", where the
// file is a URL made from the name given to evaluate and may hold colons.
Frame parseFrame(const QString& text) {
    Frame f;
    const qsizetype a = text.indexOf(QLatin1Char(':'));
    const qsizetype b = a < 0 ? -1 : text.indexOf(QLatin1Char(':'), a + 1);
    const qsizetype c = b < 0 ? -1 : text.indexOf(QLatin1Char(':'), b + 1);
    if (c < 0)
        return f;
    f.function = text.left(a);
    f.line = text.mid(a + 1, b - a - 1).toInt();
    f.file = text.mid(c + 1);
    return f;
}

bool isScriptFile(const QString& file) {
    return file == kScriptFile || file.endsWith(QLatin1Char(':') + kScriptFile) ||
           file.endsWith(QLatin1Char('/') + kScriptFile);
}

struct Outcome {
    int number = ScriptHost::NoError;
    int line = 0;
    std::string message;
    // Ended from outside (a stop, the host gone): reported to nobody.
    bool stopped = false;
};

// The answer of the program to one call of the script.
struct HostAnswer {
    enum Error { None, Generic, Type };
    QVariant value;
    Error error = None;
    QString message;
};

} // namespace

// One run of a script, shared by the caller that waits for it (GUI thread)
// and the worker thread that runs it.
struct detail::ScriptJob {
    // Fixed before the worker starts.
    std::string source;
    int limitMs = 0;
    QStringList methods;
    QStringList properties;
    QList<bool> writable;

    // Raised for each call of the script into the program, and at the end.
    Wakeup wake;

    std::mutex mutex;
    std::condition_variable answered;
    bool cancelled = false;
    // The worker's engine while it exists.
    QJSEngine* engine = nullptr;
    // A call of the script for the GUI thread, not yet taken.
    std::function<void()> call;
    bool callDone = false;
    bool finished = false;
    Outcome outcome;

    // Any thread: the script is interrupted, a call it waits for is given up.
    void cancel() {
        {
            std::lock_guard lock(mutex);
            if (finished)
                return;
            cancelled = true;
            if (engine)
                engine->setInterrupted(true);
        }
        answered.notify_all();
    }

    // Worker: hands `fn` to the GUI thread and waits until it has run; false
    // when the run was cancelled first.
    bool callHost(std::function<void()> fn) {
        std::unique_lock lock(mutex);
        if (cancelled)
            return false;
        call = std::move(fn);
        callDone = false;
        lock.unlock();
        wake.Raise();
        lock.lock();
        answered.wait(lock, [&] { return callDone || cancelled; });
        call = nullptr;
        return callDone;
    }

    // GUI thread.
    std::function<void()> takeCall() {
        std::lock_guard lock(mutex);
        return std::exchange(call, nullptr);
    }
    void callAnswered() {
        {
            std::lock_guard lock(mutex);
            callDone = true;
        }
        answered.notify_all();
    }
    bool isFinished() {
        std::lock_guard lock(mutex);
        return finished;
    }

    // Worker, with the engine about to go.
    void finish(Outcome out) {
        {
            std::lock_guard lock(mutex);
            engine = nullptr;
            if (cancelled)
                out.stopped = true;
            outcome = std::move(out);
            finished = true;
        }
        wake.Raise();
    }
};

namespace {

// The program's side of the script's calls: runs on the GUI thread only,
// where the host and its Context live. Every call checks that they still
// exist and keeps C++ exceptions out of the script, turning them into script
// errors.
class HostSide {
public:
    HostSide(ScriptHost* host, std::shared_ptr<bool> alive, QObject* context)
        : host_(host), alive_(std::move(alive)), context_(context) {}

    HostAnswer input(const QString& prompt) {
        return guarded([&](HostAnswer& a) {
            a.value = QString::fromStdString(host_->Input(prompt.toStdString()));
        });
    }
    HostAnswer print(const QString& text) {
        return guarded([&](HostAnswer&) { host_->Print(text.toStdString()); });
    }
    HostAnswer call(const QString& name, const QVariantList& args) {
        return guarded([&](HostAnswer& a) { callMethod(name, args, a); });
    }
    HostAnswer get(const QString& name) {
        return guarded([&](HostAnswer& a) {
            QObject* obj = contextObject(a);
            const QMetaProperty p = findProperty(obj, name);
            if (obj && p.isValid())
                a.value = p.read(obj);
        });
    }
    HostAnswer set(const QString& name, const QVariant& value) {
        return guarded([&](HostAnswer& a) {
            QObject* obj = contextObject(a);
            const QMetaProperty p = findProperty(obj, name);
            if (!obj || !p.isValid())
                return;
            if (!p.write(obj, converted(value, p.metaType())))
                fail(a, HostAnswer::Type,
                     QStringLiteral("%1 cannot be set to this value").arg(name));
        });
    }

private:
    template <typename F> HostAnswer guarded(F f) {
        HostAnswer a;
        if (!*alive_) {
            fail(a, HostAnswer::Generic, QStringLiteral("The script's host no longer exists"));
            return a;
        }
        try {
            f(a);
        } catch (const std::exception& e) {
            fail(a, HostAnswer::Generic, QString::fromUtf8(e.what()));
        } catch (...) {
            fail(a, HostAnswer::Generic, QStringLiteral("Unknown error in the script's host"));
        }
        return a;
    }

    static void fail(HostAnswer& a, HostAnswer::Error error, const QString& message) {
        a.value = QVariant();
        a.error = error;
        a.message = message;
    }

    QObject* contextObject(HostAnswer& a) {
        if (!context_)
            fail(a, HostAnswer::Generic,
                 QStringLiteral("The script's context object no longer exists"));
        return context_;
    }

    static QMetaProperty findProperty(QObject* obj, const QString& name) {
        if (!obj)
            return {};
        const int i = obj->metaObject()->indexOfProperty(name.toUtf8().constData());
        return i < 0 ? QMetaProperty() : obj->metaObject()->property(i);
    }

    static QVariant converted(QVariant v, QMetaType type) {
        if (type != QMetaType::fromType<QVariant>() && v.metaType() != type)
            v.convert(type);
        return v;
    }

    void callMethod(const QString& name, const QVariantList& args, HostAnswer& a) {
        QObject* obj = contextObject(a);
        if (!obj)
            return;
        const QMetaObject* mo = obj->metaObject();
        const QByteArray wanted = name.toUtf8();
        const auto argc = static_cast<int>(args.size());
        // Overloads (and the clones Qt makes for default arguments) are told
        // apart by their number of parameters: an exact count first, then the
        // fewest extra parameters, which get default values.
        QMetaMethod best;
        int bestScore = 0;
        for (int i = 0; i < mo->methodCount(); ++i) {
            QMetaMethod m = mo->method(i);
            if (m.name() != wanted || m.access() != QMetaMethod::Public)
                continue;
            const int count = m.parameterCount();
            const int score = count >= argc ? count - argc : 1000 + argc - count;
            if (!best.isValid() || score < bestScore) {
                best = m;
                bestScore = score;
            }
        }
        if (!best.isValid() || best.parameterCount() > 10) {
            fail(a, HostAnswer::Type, QStringLiteral("%1 is not a function").arg(name));
            return;
        }

        const int count = best.parameterCount();
        const QList<QByteArray> typeNames = best.parameterTypes();
        std::vector<QVariant> values(static_cast<std::size_t>(count));
        QGenericArgument generic[10];
        for (int i = 0; i < count; ++i) {
            const QMetaType type = best.parameterMetaType(i);
            values[i] = converted(i < argc ? args[i] : QVariant(), type);
            // A QVariant parameter takes the variant itself, any other the
            // value the variant holds.
            const void* data =
                type == QMetaType::fromType<QVariant>() ? &values[i] : values[i].constData();
            generic[i] = QGenericArgument(typeNames[i].constData(), data);
        }

        const QMetaType returnType = best.returnMetaType();
        const bool isVoid = returnType == QMetaType::fromType<void>();
        const bool returnsVariant = returnType == QMetaType::fromType<QVariant>();
        QVariant result = isVoid || returnsVariant ? QVariant() : QVariant(returnType);
        QGenericReturnArgument ret;
        if (!isVoid)
            ret = QGenericReturnArgument(
                best.typeName(), returnsVariant ? static_cast<void*>(&result) : result.data());
        if (!best.invoke(obj, Qt::DirectConnection, ret, generic[0], generic[1], generic[2],
                         generic[3], generic[4], generic[5], generic[6], generic[7], generic[8],
                         generic[9])) {
            fail(a, HostAnswer::Type, QStringLiteral("%1 cannot be called").arg(name));
            return;
        }
        if (!isVoid)
            a.value = result;
    }

    ScriptHost* host_;
    std::shared_ptr<bool> alive_;
    QPointer<QObject> context_;
};

} // namespace

// The object behind the script's globals, on the worker thread: Input, Print
// and the Context's members reach the program through it. Every call stops
// the watchdog's clock while the program answers and turns a failed answer
// into a script error.
class ScriptBridge : public QObject {
    Q_OBJECT
public:
    ScriptBridge(detail::ScriptJob& job, QJSEngine& engine, Watchdog& watchdog,
                 std::shared_ptr<HostSide> host)
        : job_(job), engine_(engine), watchdog_(watchdog), host_(std::move(host)) {}

    Q_INVOKABLE QString input(const QString& prompt) {
        return ask([prompt](HostSide& h) { return h.input(prompt); }).value.toString();
    }
    Q_INVOKABLE void print(const QString& text) {
        ask([text](HostSide& h) { return h.print(text); });
    }
    Q_INVOKABLE QJSValue call(const QString& name, const QJSValue& args) {
        QVariantList values;
        const int argc = args.property(QStringLiteral("length")).toInt();
        for (int i = 0; i < argc; ++i)
            values << args.property(static_cast<quint32>(i)).toVariant();
        return scriptValue(ask([name, values](HostSide& h) { return h.call(name, values); }));
    }
    Q_INVOKABLE QJSValue get(const QString& name) {
        return scriptValue(ask([name](HostSide& h) { return h.get(name); }));
    }
    Q_INVOKABLE void set(const QString& name, const QJSValue& value) {
        ask([name, v = value.toVariant()](HostSide& h) { return h.set(name, v); });
    }

private:
    struct PauseClock {
        explicit PauseClock(Watchdog& w) : w(w) { w.pause(); }
        ~PauseClock() { w.resume(); }
        Watchdog& w;
    };

    template <typename F> HostAnswer ask(F f) {
        PauseClock pause(watchdog_);
        auto answer = std::make_shared<HostAnswer>();
        // The answer and the program's side are shared: a run given up while
        // the program still answers leaves them to the GUI thread.
        const bool answered = job_.callHost([answer, host = host_, f] { *answer = f(*host); });
        if (!answered) {
            engine_.throwError(QStringLiteral("The script's run was stopped"));
            return {};
        }
        if (answer->error == HostAnswer::Type)
            engine_.throwError(QJSValue::TypeError, answer->message);
        else if (answer->error == HostAnswer::Generic)
            engine_.throwError(answer->message);
        return *answer;
    }

    QJSValue scriptValue(const HostAnswer& a) {
        return a.error == HostAnswer::None && a.value.isValid() ? engine_.toScriptValue(a.value)
                                                                : QJSValue();
    }

    detail::ScriptJob& job_;
    QJSEngine& engine_;
    Watchdog& watchdog_;
    std::shared_ptr<HostSide> host_;
};

namespace {

// Defines the globals: Input and Print, a forwarding function per MS_ method,
// an accessor property per S_ property.
const char* const kSetup = R"js(
(function (g, bridge, methods, properties, writable) {
    g.Input = function (prompt) {
        return bridge.input(prompt === undefined ? "" : String(prompt));
    };
    g.Print = function (text) {
        bridge.print(text === undefined ? "" : String(text));
    };
    methods.forEach(function (name) {
        g[name] = function () {
            return bridge.call(name, Array.prototype.slice.call(arguments));
        };
    });
    properties.forEach(function (name, i) {
        var d = {
            get: function () { return bridge.get(name); },
            enumerable: true,
            configurable: true
        };
        if (writable[i])
            d.set = function (v) { bridge.set(name, v); };
        Object.defineProperty(g, name, d);
    });
})
)js";

int numberOf(const QJSValue& error) {
    switch (error.errorType()) {
    case QJSValue::SyntaxError:
        return ScriptHost::SyntaxError;
    case QJSValue::ReferenceError:
        return ScriptHost::ReferenceError;
    case QJSValue::TypeError:
        return ScriptHost::TypeError;
    default:
        return ScriptHost::OtherError;
    }
}

QJSValue stringArray(QJSEngine& engine, const QStringList& items) {
    QJSValue a = engine.newArray(static_cast<uint>(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i)
        a.setProperty(static_cast<quint32>(i), items[i]);
    return a;
}

// What the script ended with, read from the engine.
Outcome outcomeOf(QJSEngine& engine, const QString& source, int limitMs, const Watchdog& watchdog) {
    QStringList trace;
    const QJSValue result = engine.evaluate(source, kScriptFile, 1, &trace);

    Outcome out;
    if (watchdog.fired()) {
        out.number = ScriptHost::OtherError;
        out.message =
            "The script was stopped because it ran longer than " + std::to_string(limitMs) + " ms.";
        return out;
    }
    // Nothing thrown: the trace is empty, whatever value the script ended on
    // (a last statement `new Error()` is a value, not an error).
    if (trace.isEmpty())
        return out;

    const Frame top = parseFrame(trace.front());
    // A syntax error of the source itself comes from the parser, before any
    // frame exists: one entry without a function. A SyntaxError thrown while
    // running (JSON.parse, eval) carries the running frames.
    if (result.errorType() == QJSValue::SyntaxError && trace.size() == 1 &&
        top.function.isEmpty()) {
        out.number = ScriptHost::SyntaxError;
        out.line = result.property(QStringLiteral("lineNumber")).toInt();
        if (out.line <= 0)
            out.line = top.line;
        out.message = result.property(QStringLiteral("message")).toString().toStdString();
        return out;
    }

    out.number = result.isError() ? numberOf(result) : ScriptHost::OtherError;
    if (out.number == ScriptHost::SyntaxError)
        out.number = ScriptHost::OtherError;
    // The line where the script was when it threw: the innermost frame of the
    // source, past the frames of the globals' own wrappers.
    // On a stack overflow the innermost frame is the call being entered, which
    // has no line yet (the engine says 1); its caller holds the recursing call.
    const bool overflow = result.errorType() == QJSValue::RangeError &&
                          result.property(QStringLiteral("message"))
                              .toString()
                              .startsWith(QLatin1String("Maximum call stack size"));
    for (qsizetype i = overflow && trace.size() > 1 ? 1 : 0; i < trace.size(); ++i) {
        const Frame frame = parseFrame(trace[i]);
        if (isScriptFile(frame.file)) {
            out.line = frame.line;
            break;
        }
    }
    if (out.line <= 0 && result.isError())
        out.line = result.property(QStringLiteral("lineNumber")).toInt();
    out.message = result.toString().toStdString();
    return out;
}

// The worker's whole work: a fresh engine, the globals, the script.
void runJob(detail::ScriptJob& job, std::shared_ptr<HostSide> host) {
    Outcome out;
    {
        QJSEngine engine;
        {
            std::lock_guard lock(job.mutex);
            job.engine = &engine;
            if (job.cancelled)
                engine.setInterrupted(true);
        }
        {
            Watchdog watchdog(engine, job.limitMs); // declared after the engine: ends first
            ScriptBridge bridge(job, engine, watchdog, std::move(host));
            // The bridge lives on this stack: the engine must never collect it.
            QJSEngine::setObjectOwnership(&bridge, QJSEngine::CppOwnership);
            QJSValue setup = engine.evaluate(QString::fromLatin1(kSetup), kHostFile);
            QJSValue writable = engine.newArray(static_cast<uint>(job.writable.size()));
            for (qsizetype i = 0; i < job.writable.size(); ++i)
                writable.setProperty(static_cast<quint32>(i), job.writable[i]);
            setup.call({engine.globalObject(), engine.newQObject(&bridge),
                        stringArray(engine, job.methods), stringArray(engine, job.properties),
                        writable});
            out = outcomeOf(engine, QString::fromStdString(job.source), job.limitMs, watchdog);
        }
        std::lock_guard lock(job.mutex);
        job.engine = nullptr;
    }
    job.finish(std::move(out));
}

// The engine takes the bounds of its thread's stack for its own depth limit,
// so deep recursion ends in a clean RangeError, as on the main thread's.
constexpr uint kWorkerStack = 8 * 1024 * 1024;

class ScriptWorker : public QThread {
public:
    ScriptWorker(std::shared_ptr<detail::ScriptJob> job, std::shared_ptr<HostSide> host)
        : job_(std::move(job)), host_(std::move(host)) {
        setStackSize(kWorkerStack);
    }
    const std::shared_ptr<detail::ScriptJob>& job() const { return job_; }

protected:
    void run() override { runJob(*job_, std::move(host_)); }

private:
    std::shared_ptr<detail::ScriptJob> job_;
    std::shared_ptr<HostSide> host_;
};

// The workers not yet released, GUI thread only. A finished one goes at the
// next start; at the end of the program every one is stopped and waited
// for, so none outlives the objects it uses.
std::vector<std::unique_ptr<ScriptWorker>>& workers() {
    static std::vector<std::unique_ptr<ScriptWorker>> all;
    return all;
}

void endAllWorkers() {
    for (const auto& w : workers())
        w->job()->cancel();
    for (const auto& w : workers())
        w->wait();
    workers().clear();
}

void startWorker(std::shared_ptr<detail::ScriptJob> job, std::shared_ptr<HostSide> host) {
    static const bool endsWithTheProgram = (qAddPostRoutine(endAllWorkers), true);
    (void)endsWithTheProgram;
    std::erase_if(workers(), [](const std::unique_ptr<ScriptWorker>& w) {
        if (!w->isFinished())
            return false;
        w->wait();
        return true;
    });
    workers().push_back(std::make_unique<ScriptWorker>(std::move(job), std::move(host)));
    workers().back()->start();
}

// The names of the Context's MS_ methods and S_ properties, which the script
// sees as globals.
void listMembers(const QObject* context, detail::ScriptJob& job) {
    if (!context)
        return;
    const QMetaObject* mo = context->metaObject();
    for (int i = 0; i < mo->methodCount(); ++i) {
        const QMetaMethod m = mo->method(i);
        const QString name = QString::fromLatin1(m.name());
        if (m.access() == QMetaMethod::Public && m.methodType() != QMetaMethod::Signal &&
            name.startsWith(QLatin1String("MS_")) && !job.methods.contains(name))
            job.methods << name;
    }
    for (int i = 0; i < mo->propertyCount(); ++i) {
        const QMetaProperty p = mo->property(i);
        const QString name = QString::fromLatin1(p.name());
        if (name.startsWith(QLatin1String("S_"))) {
            job.properties << name;
            job.writable << p.isWritable();
        }
    }
}

} // namespace

void ScriptStop::Stop() {
    stopped_ = true;
    for (const auto& run : std::exchange(runs_, {}))
        if (const auto job = run.lock())
            job->cancel();
}

ScriptHost::ScriptHost() : alive_(std::make_shared<bool>(true)) {}

ScriptHost::~ScriptHost() {
    *alive_ = false;
    if (const auto job = running_.lock())
        job->cancel();
}

void ScriptHost::Run() {
    errorNumber_ = NoError;
    const std::shared_ptr<ScriptStop> stop = StoppedBy;
    if (stop && stop->Stopped()) {
        errorNumber_ = OtherError;
        return;
    }
    auto job = std::make_shared<detail::ScriptJob>();
    job->source = blankCommentLines(Source);
    job->limitMs = TimeLimitMs;
    listMembers(Context, *job);
    running_ = job;
    if (stop) {
        std::erase_if(stop->runs_, [](const auto& run) { return run.expired(); });
        stop->runs_.push_back(job);
    }
    startWorker(job, std::make_shared<HostSide>(this, alive_, Context));

    // Copies, not members: a handler may destroy this host while Run waits.
    const std::shared_ptr<bool> alive = alive_;
    // A thread killed while it waits unwinds from here: its script ends too.
    struct EndRun {
        detail::ScriptJob& job;
        ~EndRun() { job.cancel(); }
    } end{*job};
    for (;;) {
        if (!job->wake.Wait()) {
            // The event loop is ending: so is the script, unreported.
            job->cancel();
            if (*alive)
                errorNumber_ = OtherError;
            return;
        }
        if (const std::function<void()> call = job->takeCall()) {
            runOnMainStack(call);
            job->callAnswered();
        }
        if (job->isFinished())
            break;
    }

    const Outcome out = [&] {
        std::lock_guard lock(job->mutex);
        return job->outcome;
    }();
    if (!*alive)
        return;
    if (out.stopped) {
        errorNumber_ = OtherError;
        return;
    }
    errorNumber_ = out.number;
    if (out.number == NoError)
        return;
    runOnMainStack([&] {
        if (!*alive)
            return;
        if (out.number == SyntaxError)
            CompilerError(out.line, out.number, out.message);
        else
            RuntimeError(out.line, out.message);
    });
}

} // namespace rt

#include "ScriptHost.moc"
