#include "runtime/ScriptHost.h"

#include "runtime/Thread.h"

#include <QtCore/QMetaMethod>
#include <QtCore/QMetaProperty>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtQml/QJSEngine>
#include <chrono>
#include <condition_variable>
#include <exception>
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
};

} // namespace

// The object behind the script's globals: Input, Print and the Context's
// members reach C++ through it. Every call checks that the host still exists,
// stops the watchdog's clock and keeps C++ exceptions out of the engine,
// turning them into script errors.
class ScriptBridge : public QObject {
    Q_OBJECT
public:
    ScriptBridge(ScriptHost* host, std::shared_ptr<bool> alive, QJSEngine& engine,
                 Watchdog& watchdog, QObject* context)
        : host_(host), alive_(std::move(alive)), engine_(engine), watchdog_(watchdog),
          context_(context) {}

    Q_INVOKABLE QString input(const QString& prompt) {
        return guarded([&] { return QString::fromStdString(host_->Input(prompt.toStdString())); });
    }
    Q_INVOKABLE void print(const QString& text) {
        guarded([&] { host_->Print(text.toStdString()); });
    }
    Q_INVOKABLE QJSValue call(const QString& name, const QJSValue& args) {
        return guarded([&] { return callMethod(name, args); });
    }
    Q_INVOKABLE QJSValue get(const QString& name) {
        return guarded([&] {
            QObject* obj = contextObject();
            QMetaProperty p = findProperty(obj, name);
            return obj && p.isValid() ? engine_.toScriptValue(p.read(obj)) : QJSValue();
        });
    }
    Q_INVOKABLE void set(const QString& name, const QJSValue& value) {
        guarded([&] {
            QObject* obj = contextObject();
            QMetaProperty p = findProperty(obj, name);
            if (!obj || !p.isValid())
                return;
            if (!p.write(obj, converted(value, p.metaType())))
                engine_.throwError(QJSValue::TypeError,
                                   QStringLiteral("%1 cannot be set to this value").arg(name));
        });
    }

private:
    struct PauseClock {
        explicit PauseClock(Watchdog& w) : w(w) { w.pause(); }
        ~PauseClock() { w.resume(); }
        Watchdog& w;
    };

    template <typename F> auto guarded(F f) -> decltype(f()) {
        using R = decltype(f());
        if (!*alive_) {
            engine_.throwError(QStringLiteral("The script's host no longer exists"));
            return R();
        }
        PauseClock pause(watchdog_);
        try {
            return f();
        } catch (const std::exception& e) {
            engine_.throwError(QString::fromUtf8(e.what()));
        } catch (...) {
            engine_.throwError(QStringLiteral("Unknown error in the script's host"));
        }
        return R();
    }

    QObject* contextObject() {
        if (!context_)
            engine_.throwError(QStringLiteral("The script's context object no longer exists"));
        return context_;
    }

    static QMetaProperty findProperty(QObject* obj, const QString& name) {
        if (!obj)
            return {};
        const int i = obj->metaObject()->indexOfProperty(name.toUtf8().constData());
        return i < 0 ? QMetaProperty() : obj->metaObject()->property(i);
    }

    static QVariant converted(const QJSValue& value, QMetaType type) {
        if (type == QMetaType::fromType<QJSValue>())
            return QVariant::fromValue(value);
        QVariant v = value.toVariant();
        if (type != QMetaType::fromType<QVariant>() && v.metaType() != type)
            v.convert(type);
        return v;
    }

    QJSValue callMethod(const QString& name, const QJSValue& args) {
        QObject* obj = contextObject();
        if (!obj)
            return {};
        const QMetaObject* mo = obj->metaObject();
        const QByteArray wanted = name.toUtf8();
        const int argc = args.property(QStringLiteral("length")).toInt();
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
            engine_.throwError(QJSValue::TypeError,
                               QStringLiteral("%1 is not a function").arg(name));
            return {};
        }

        const int count = best.parameterCount();
        const QList<QByteArray> typeNames = best.parameterTypes();
        std::vector<QVariant> values(static_cast<std::size_t>(count));
        QGenericArgument generic[10];
        for (int i = 0; i < count; ++i) {
            const QMetaType type = best.parameterMetaType(i);
            values[i] =
                converted(i < argc ? args.property(static_cast<quint32>(i)) : QJSValue(), type);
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
            engine_.throwError(QJSValue::TypeError,
                               QStringLiteral("%1 cannot be called").arg(name));
            return {};
        }
        if (isVoid)
            return {};
        if (returnType == QMetaType::fromType<QJSValue>())
            return result.value<QJSValue>();
        return engine_.toScriptValue(result);
    }

    ScriptHost* host_;
    std::shared_ptr<bool> alive_;
    QJSEngine& engine_;
    Watchdog& watchdog_;
    QPointer<QObject> context_;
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

Outcome evaluate(ScriptHost* host, const std::shared_ptr<bool>& alive, const std::string& source,
                 QObject* context, int limitMs) {
    QJSEngine engine;
    Watchdog watchdog(engine, limitMs); // declared after the engine: ends first
    ScriptBridge bridge(host, alive, engine, watchdog, context);
    // The bridge lives on this stack: the engine must never collect it.
    QJSEngine::setObjectOwnership(&bridge, QJSEngine::CppOwnership);

    QJSValue methods = engine.newArray();
    QJSValue properties = engine.newArray();
    QJSValue writable = engine.newArray();
    if (context) {
        const QMetaObject* mo = context->metaObject();
        quint32 n = 0;
        QStringList seen;
        for (int i = 0; i < mo->methodCount(); ++i) {
            const QMetaMethod m = mo->method(i);
            const QString name = QString::fromLatin1(m.name());
            if (m.access() == QMetaMethod::Public && m.methodType() != QMetaMethod::Signal &&
                name.startsWith(QLatin1String("MS_")) && !seen.contains(name)) {
                seen << name;
                methods.setProperty(n++, name);
            }
        }
        n = 0;
        for (int i = 0; i < mo->propertyCount(); ++i) {
            const QMetaProperty p = mo->property(i);
            const QString name = QString::fromLatin1(p.name());
            if (name.startsWith(QLatin1String("S_"))) {
                properties.setProperty(n, name);
                writable.setProperty(n++, p.isWritable());
            }
        }
    }
    QJSValue setup = engine.evaluate(QString::fromLatin1(kSetup), kHostFile);
    setup.call({engine.globalObject(), engine.newQObject(&bridge), methods, properties, writable});

    QStringList trace;
    const QJSValue result = engine.evaluate(QString::fromStdString(source), kScriptFile, 1, &trace);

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

} // namespace

ScriptHost::ScriptHost() : alive_(std::make_shared<bool>(true)) {}

ScriptHost::~ScriptHost() {
    *alive_ = false;
}

void ScriptHost::Run() {
    errorNumber_ = NoError;
    // Copies, not members: see alive_.
    auto alive = alive_;
    const std::string source = blankCommentLines(Source);
    const QPointer<QObject> context(Context);
    const int limitMs = TimeLimitMs;
    ScriptHost* self = this;
    runOnMainStack([=] {
        if (!*alive)
            return;
        const Outcome out = evaluate(self, alive, source, context.data(), limitMs);
        if (!*alive || out.number == NoError)
            return;
        self->errorNumber_ = out.number;
        if (out.number == SyntaxError)
            self->CompilerError(out.line, out.number, out.message);
        else
            self->RuntimeError(out.line, out.message);
    });
}

} // namespace rt

#include "ScriptHost.moc"
