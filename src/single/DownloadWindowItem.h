#pragma once
#include "common/Authorization.h"
#include "common/CookieStore.h"
#include "common/HeaderValue.h"
#include "common/RandomProxy.h"
#include "common/WebURL.h"
#include "net/SameNamePolicy.h"
#include "runtime/Dictionary.h"
#include "runtime/Text.h"
#include "runtime/Thread.h"
#include "settings/BufferSize.h"
#include "settings/prefa.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

// The settings of the single-download window's current item: a field of its
// record wins whenever its key exists, else the setting of Pref. A numeric
// field that is present but empty counts as missing, so an item edited to
// nothing does not get a time-out or buffer of 0.
class DownloadWindowItem {
public:
    DownloadWindowItem(const rt::Dictionary& records, std::string id, const prefa& pref)
        : records_(records), id_(std::move(id)), pref_(pref) {}

    bool Has(int n) const { return records_.HasKey(key(n)); }
    std::string Field(int n) const { return records_.Value(key(n)); }

    // Where the item's requests go: #10, else Pref.Proxy when switched on,
    // else none; a proxy asked for that leads to none is missing, which the
    // engines refuse. `failed` (at most one myglobal::ProxyListFailure) says
    // that the proxy list cannot be read; without it the log does.
    template <typename... Failure> myglobal::ProxyTarget Proxy(const Failure&... failed) const {
        static_assert(sizeof...(Failure) <= 1);
        return myglobal::ItemProxy(Has(10) ? std::optional(Field(10)) : std::nullopt,
                                   WindowProxy(pref_), failed...);
    }
    // The proxy of the window's items that have none of their own.
    static myglobal::ProxySetting WindowProxy(const prefa& pref) {
        return {pref.ProxyCheck == 1, pref.Proxy};
    }
    double TimeOutSeconds() const { return number(13, pref_.TimeOut); }
    int DirectorySave() const { return static_cast<int>(number(19, pref_.DirectoryDownload)); }
    // The item's effective same-name policy: the one rule both windows share.
    int SameFileName() const {
        return SameNamePolicy::Effective(Has(22) ? std::optional(Field(22)) : std::nullopt,
                                         pref_.SameFileName);
    }
    int RedirectKinsi() const { return static_cast<int>(number(16, pref_.RedirectCheck)); }
    double DownloadRestriction() const { return number(12, pref_.DownloadSize); }
    double FileBufferSize() const {
        const double kb = BufferSize::Held(number(21, pref_.DownloadBufferSize));
        return kb > 0 ? kb * 1024.0 : 65536.0;
    }

    // The settings every request of the window shares: redirect refusal, user
    // agent, credentials, cookies (the item's rows, then the window's
    // cookies that apply to the URL) and the custom header slots.
    // `settingsURL` is the URL the item's own settings belong to (the URL
    // field held before a redirect to another origin moved it): a request
    // for another origin goes without the item's account and its cookie rows
    // that were not set for it, and without the header set's lines that
    // carry credentials. Each URL is read once (WebURL::ReadingOf), and every
    // decision takes that reading: the server the request goes to.
    template <typename Engine>
    void ApplyCommon(Engine& e, const std::string& url, const std::string& settingsURL,
                     const std::vector<std::string>& windowCookies) const {
        const WebURL::Reading read = WebURL::ReadingOf(url);
        if (settingsURL == url)
            ApplyCommon(e, read, read, windowCookies);
        else
            ApplyCommon(e, read, WebURL::ReadingOf(settingsURL), windowCookies);
    }
    template <typename Engine>
    void ApplyCommon(Engine& e, const WebURL::Reading& url, const WebURL::Reading& settingsURL,
                     const std::vector<std::string>& windowCookies) const {
        const bool home = url.Origin() == settingsURL.Origin();
        e.RedirectKinsi = RedirectKinsi();
        if (Has(8))
            e.UserAgent = Field(8);
        else if (pref_.UserAgentCheck == 1)
            e.UserAgent = pref_.UserAgent;
        if (Has(9)) {
            if (home) {
                const std::string a = Field(9);
                e.AuthorizationID = rt::NthFieldB(a, "\x02", 1);
                e.AuthorizationPass = rt::NthFieldB(a, "\x02", 2);
                e.AuthorizationOption = std::atoi(rt::NthFieldB(a, "\x02", 3).c_str());
            }
        } else if (pref_.AuthorizationCheck == 1) {
            std::string id, pass;
            if (myglobal::MG_Authorization(url, id, pass)) {
                e.AuthorizationID = id;
                e.AuthorizationPass = pass;
            }
            e.AuthorizationOption = pref_.AuthorizationOption;
            e.SavedAccounts = true;
        }
        if (Has(15) && !Field(15).empty()) {
            const std::string cookies = Field(15);
            for (int i = 1, n = rt::CountFieldsB(cookies, "\x02"); i <= n; ++i) {
                std::string pair =
                    myglobal::OwnCookiePair(url, rt::NthFieldB(cookies, "\x02", i), settingsURL);
                if (!pair.empty())
                    e.SetCookie.push_back(std::move(pair));
                rt::yieldToLoop();
            }
        }
        for (const std::string& entry : windowCookies) {
            if (myglobal::MG_Cookie(url, entry))
                e.SetCookie.push_back(myglobal::CookiePair(entry));
            rt::yieldToLoop();
        }
        e.CustomHeaderCheck = pref_.CustomHeaderCheck == 1;
        for (std::size_t i = 0; i < 8; ++i) {
            e.CustomHeaderUse[i] = pref_.CustomHeaderUse[i] == 1;
            e.CustomHeader[i] = home ? pref_.CustomHeader[i]
                                     : myglobal::WithoutCredentialLines(pref_.CustomHeader[i]);
        }
    }

private:
    std::string key(int n) const { return id_ + "#" + std::to_string(n); }
    double number(int n, double fallback) const {
        if (!Has(n) || rt::Trim(Field(n)).empty())
            return fallback;
        return std::atof(Field(n).c_str());
    }

    const rt::Dictionary& records_;
    std::string id_;
    const prefa& pref_;
};
