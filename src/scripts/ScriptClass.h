#pragma once
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The context object of list-add scripts and URL translation stages: a
// runner makes one per script run, fills its inputs, hands it to the host as
// Context, runs the script and reads the outputs back. The script sees the
// 22 S_ properties as global variables and the 24 MS_ functions as global
// functions (see rt::ScriptHost). Names and behaviour are a contract with
// script authors.
//
// C++ reads and writes the public members of the same names; the script goes
// through the Qt properties. Texts cross into the script by ScriptText, so a
// page source or a percent-decoded text keeps its bytes until the script
// converts it. Numbers written by a script are taken as whole numbers,
// clamped to the range of a 32-bit integer (NaN gives 0).
//
// The two lists (S_URLList, S_WindowCookie) reach the script as arrays that
// are copies: changing an array in place does not change the list; a script
// assigns a whole new array or uses the MS_ functions of the list.
//
// Window cookie functions check their index: a read above the upper bound
// gives "", a removal above it does nothing, and any index below 0 (or not a
// number), a write above the upper bound, a Redim below -1, and a Redim or
// an Append past kMaxWindowCookies entries throw an error whose message begins
// "OutOfBoundsException" into the script, touching nothing; uncaught, it ends
// the run as a runtime error.
class ScriptClass : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList S_URLList READ getURLList WRITE setURLList)
    Q_PROPERTY(QString S_outURL READ getOutURL WRITE setOutURL)
    Q_PROPERTY(bool S_ZeroCheck READ getZeroCheck WRITE setZeroCheck)
    Q_PROPERTY(bool S_SourceGetCheck READ getSourceGetCheck WRITE setSourceGetCheck)
    Q_PROPERTY(QString S_Source READ getSource WRITE setSource)
    Q_PROPERTY(QString S_DownloadFileName READ getDownloadFileName WRITE setDownloadFileName)
    Q_PROPERTY(bool S_ScriptCheck READ getScriptCheck WRITE setScriptCheck)
    Q_PROPERTY(QVariant S_SplitNo READ getSplitNo WRITE setSplitNo)
    Q_PROPERTY(QString S_OriginalURL READ getOriginalURL WRITE setOriginalURL)
    Q_PROPERTY(QString S_SourceURL READ getSourceURL WRITE setSourceURL)
    Q_PROPERTY(QString S_Container READ getContainer WRITE setContainer)
    Q_PROPERTY(QString S_inURL READ getInURL WRITE setInURL)
    Q_PROPERTY(QString S_SourceRedirectURL READ getSourceRedirectURL WRITE setSourceRedirectURL)
    Q_PROPERTY(bool S_HeaderCheck READ getHeaderCheck WRITE setHeaderCheck)
    Q_PROPERTY(QString S_FormText READ getFormText WRITE setFormText)
    Q_PROPERTY(QStringList S_WindowCookie READ getWindowCookie WRITE setWindowCookie)
    Q_PROPERTY(QString S_Cookie READ getCookie WRITE setCookie)
    Q_PROPERTY(QVariant S_DownloadInterval READ getDownloadInterval WRITE setDownloadInterval)
    Q_PROPERTY(QString S_Referer READ getReferer WRITE setReferer)
    Q_PROPERTY(QVariant S_SplitDownload READ getSplitDownload WRITE setSplitDownload)
    Q_PROPERTY(bool S_DebugHTTPLog READ getDebugHTTPLog WRITE setDebugHTTPLog)
    Q_PROPERTY(bool S_DebugSource READ getDebugSource WRITE setDebugSource)

public:
    static constexpr int kMaxWindowCookies = 10000;

    ScriptClass() = default;

    // list-add: out. URLs that replace the input URL.
    std::vector<std::string> S_URLList;
    // Free for the script.
    std::string S_outURL;
    // list-add: in. True unless Pref->RenbanAddZero is 1.
    bool S_ZeroCheck = false;
    // stages: out. Fetch the printed URL and run stage S_SplitNo on it.
    bool S_SourceGetCheck = false;
    // later stage: in. The fetched page as received.
    std::string S_Source;
    // stages: out. Save-as names, one line per printed URL.
    std::string S_DownloadFileName;
    // stage 1: out. Claims the URL.
    bool S_ScriptCheck = false;
    // stages: out. The stage to run on the fetched page.
    std::int32_t S_SplitNo = 0;
    // stages: in. The URL given to stage 1.
    std::string S_OriginalURL;
    // later stage: in. The URL the page was requested from.
    std::string S_SourceURL;
    // stages: carried from stage to stage.
    std::string S_Container;
    // list-add: in. The URL being added.
    std::string S_inURL;
    // later stage: in. The URL the page came from after redirects.
    std::string S_SourceRedirectURL;
    // stages: out (later stage: in, False). Fetch with HEAD.
    bool S_HeaderCheck = false;
    // stages: out. Body of the next fetch (a POST when not empty).
    std::string S_FormText;
    // stages: in and out. The window's cookie entries.
    std::vector<std::string> S_WindowCookie;
    // later stage: in and out. Cookie text of the fetched page.
    std::string S_Cookie;
    // stage 1: out. Above 0: the wait between two queue items, in seconds.
    std::int32_t S_DownloadInterval = 0;
    // stages: out (later stage: in, ""). Referer of the downloads.
    std::string S_Referer;
    // stages: out. 1 download the current item unsplit, 2 allow splitting.
    std::int32_t S_SplitDownload = 0;
    // stage 1: out. Log the page fetches' HTTP exchange (debug).
    bool S_DebugHTTPLog = false;
    // later stage: out. Print the page source to the log window.
    bool S_DebugSource = false;

    Q_INVOKABLE void MS_AddURLList(const QString& url);
    Q_INVOKABLE QString MS_DecodeEscapeHTML(const QString& text);
    Q_INVOKABLE QString MS_NthFieldB(const QString& text, const QString& separator, double n);
    Q_INVOKABLE QString MS_DecodeURL(const QString& text);
    Q_INVOKABLE QString MS_EncodeURL(const QString& url);
    Q_INVOKABLE double MS_CountFieldsB(const QString& text, const QString& separator);
    Q_INVOKABLE QString MS_DecodeURL2(const QString& text);
    Q_INVOKABLE QString MS_EncodeURL2(const QString& text);
    Q_INVOKABLE QString MS_EncodeURL3(const QString& text);
    Q_INVOKABLE QString MS_ConvertEncoding(const QString& text, const QString& encodingName);
    Q_INVOKABLE QString MS_MD5(const QString& text);
    Q_INVOKABLE QString MS_HTMLtoText(const QString& html);
    Q_INVOKABLE QString MS_FileName(const QString& name);
    Q_INVOKABLE QString MS_DefineEncoding(const QString& text, const QString& encodingName);
    Q_INVOKABLE QString MS_ConvertInternetTextEncodingToUTF8(const QString& text,
                                                             const QString& charsetName);
    Q_INVOKABLE QString MS_ConvertURLPath(const QString& baseURL, const QString& link);
    Q_INVOKABLE void MS_WindowCookieRemove(double index);
    Q_INVOKABLE QString MS_WindowCookie(double index);
    Q_INVOKABLE double MS_WindowCookieUbound();
    Q_INVOKABLE void MS_WindowCookieRedim(double upperBound);
    Q_INVOKABLE void MS_WindowCookieAppend(const QString& cookie);
    Q_INVOKABLE void MS_DebugLog(const QString& message);
    Q_INVOKABLE void MS_ScriptErrorLog(const QString& message);
    Q_INVOKABLE void MS_WindowCookie(double index, const QString& cookie);

    // The byte-level functions behind the MS_ functions, for C++ callers.
    static std::string FileName(std::string_view name);
    // The absolute form of a link found on the page at baseURL, resolved as
    // the extractor resolves links (URLALL::MP_URLPath).
    static std::string ConvertURLPath(std::string_view baseURL, std::string_view link);
    static std::string MD5(std::string_view bytes);
    static std::string ConvertEncoding(std::string_view bytes, std::string_view name);
    static std::string DefineEncoding(std::string_view bytes, std::string_view name);

private:
    QStringList getURLList() const;
    void setURLList(const QStringList& v);
    QString getOutURL() const;
    void setOutURL(const QString& v);
    bool getZeroCheck() const { return S_ZeroCheck; }
    void setZeroCheck(bool v) { S_ZeroCheck = v; }
    bool getSourceGetCheck() const { return S_SourceGetCheck; }
    void setSourceGetCheck(bool v) { S_SourceGetCheck = v; }
    QString getSource() const;
    void setSource(const QString& v);
    QString getDownloadFileName() const;
    void setDownloadFileName(const QString& v);
    bool getScriptCheck() const { return S_ScriptCheck; }
    void setScriptCheck(bool v) { S_ScriptCheck = v; }
    QVariant getSplitNo() const { return S_SplitNo; }
    void setSplitNo(const QVariant& v) { S_SplitNo = toInt32(v); }
    QString getOriginalURL() const;
    void setOriginalURL(const QString& v);
    QString getSourceURL() const;
    void setSourceURL(const QString& v);
    QString getContainer() const;
    void setContainer(const QString& v);
    QString getInURL() const;
    void setInURL(const QString& v);
    QString getSourceRedirectURL() const;
    void setSourceRedirectURL(const QString& v);
    bool getHeaderCheck() const { return S_HeaderCheck; }
    void setHeaderCheck(bool v) { S_HeaderCheck = v; }
    QString getFormText() const;
    void setFormText(const QString& v);
    QStringList getWindowCookie() const;
    void setWindowCookie(const QStringList& v);
    QString getCookie() const;
    void setCookie(const QString& v);
    QVariant getDownloadInterval() const { return S_DownloadInterval; }
    void setDownloadInterval(const QVariant& v) { S_DownloadInterval = toInt32(v); }
    QString getReferer() const;
    void setReferer(const QString& v);
    QVariant getSplitDownload() const { return S_SplitDownload; }
    void setSplitDownload(const QVariant& v) { S_SplitDownload = toInt32(v); }
    bool getDebugHTTPLog() const { return S_DebugHTTPLog; }
    void setDebugHTTPLog(bool v) { S_DebugHTTPLog = v; }
    bool getDebugSource() const { return S_DebugSource; }
    void setDebugSource(bool v) { S_DebugSource = v; }

    static std::int32_t toInt32(const QVariant& v);
    // An index from the script: a whole number, or a thrown range error.
    static std::int64_t indexOf(double value, const char* function);
};
