#pragma once
#include "base/myglobal.h"
#include "settings/prefa.h"

#include <memory>

namespace bm::test {

// A settings object of its own for the scope of a test: created with the
// values of creation (call SetDefaults() on it for the first-run values),
// installed as myglobal::Pref, and the previous object put back at the end.
//
//   bm::test::ScopedPref pref;
//   pref->TimeOut = 5;
class ScopedPref {
public:
    ScopedPref() : pref_(std::make_unique<prefa>()), saved_(myglobal::Pref) {
        myglobal::Pref = pref_.get();
    }
    ~ScopedPref() { myglobal::Pref = saved_; }
    ScopedPref(const ScopedPref&) = delete;
    ScopedPref& operator=(const ScopedPref&) = delete;

    prefa* operator->() const { return pref_.get(); }
    prefa& operator*() const { return *pref_; }
    prefa* get() const { return pref_.get(); }

private:
    std::unique_ptr<prefa> pref_;
    prefa* saved_;
};

} // namespace bm::test
