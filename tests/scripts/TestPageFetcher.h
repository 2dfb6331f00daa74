/*
 * Stands in for a real page client in the translation tests and keeps a record of what it was
 * asked to fetch. Fetch starts one network request and returns at once; the finished handler later
 * builds the reply and calls done from the Qt event loop, so a test has to keep that loop running.
 * reply_ holds the one running request, so a new Fetch may start only after done was called or
 * Cancel was used.
 */
#pragma once
#include "common/CookieStore.h"
#include "scripts/PageSourceFetcher.h"

#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkCookieJar>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <functional>
#include <string>
#include <vector>

namespace scripts_test {

// A page client for the tests only, in place of the download windows' page
// clients: fetches with Qt's network access, sends the handed cookies, and
// reports body, final URL and Set-Cookie texts as the translation expects.
class TestPageFetcher : public PageSourceFetcher {
public:
    TestPageFetcher() {
        // The test server is on the local machine, so a proxy set up on the system must not come
        // between.
        nam_.setProxy(QNetworkProxy::NoProxy);
        // Cookies go only where the translation hands them.
        nam_.setCookieJar(new NoCookies);
    }
    ~TestPageFetcher() override { Cancel(); }

    void Fetch(const PageSourceRequest& request,
               std::function<void(const PageSourceReply&)> done) override {
        requests.push_back(request);
        QNetworkRequest r(QUrl(QString::fromStdString(request.URL)));
        // Redirects are followed except from https to http, so the reply's URL can differ from the
        // requested one.
        r.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
        std::string cookies;
        for (const std::string& entry : request.Cookies)
            cookies += (cookies.empty() ? "" : "; ") + myglobal::CookiePair(entry);
        if (!cookies.empty())
            r.setRawHeader("Cookie", QByteArray::fromStdString(cookies));
        // HeadOnly comes first: a request that also has a form text is still sent as HEAD, and the
        // form is not posted.
        if (request.HeadOnly) {
            reply_ = nam_.head(r);
        } else if (!request.FormText.empty()) {
            r.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
            reply_ = nam_.post(r, QByteArray::fromStdString(request.FormText));
        } else {
            reply_ = nam_.get(r);
        }
        QNetworkReply* reply = reply_;
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, done] {
            PageSourceReply out;
            out.OK = reply->error() == QNetworkReply::NoError;
            out.Source = reply->readAll().toStdString();
            out.FetchedURL = reply->url().toString().toStdString();
            // Qt joins several Set-Cookie headers with line feeds, hence the split. Only the part
            // before the first semicolon is kept: "sid=1; path=/" gives "sid=1; ".
            for (const auto& [name, value] : reply->rawHeaderPairs())
                if (name.compare("Set-Cookie", Qt::CaseInsensitive) == 0)
                    for (const QByteArray& one : value.split('\n'))
                        out.Cookie += one.split(';').front().trimmed().toStdString() + "; ";
            // Cleared before done runs, because done may start the next Fetch, whose pointer would
            // otherwise be overwritten here.
            reply_ = nullptr;
            reply->deleteLater();
            done(out);
        });
    }
    void Cancel() override {
        if (!reply_)
            return;
        QNetworkReply* r = reply_;
        reply_ = nullptr;
        // abort() emits finished, so the handler is disconnected first; otherwise a cancelled
        // fetch would still call done.
        r->disconnect();
        r->abort();
        r->deleteLater();
    }

    std::vector<PageSourceRequest> requests;

private:
    class NoCookies : public QNetworkCookieJar {
    public:
        // Refuses the cookies of every response, so the jar stays empty and adds nothing to later
        // requests.
        bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
    };

    QNetworkAccessManager nam_;
    // Null while no request is running, which makes Cancel harmless then.
    QNetworkReply* reply_ = nullptr;
};

} // namespace scripts_test
