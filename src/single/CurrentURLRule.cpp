#include "single/CurrentURLRule.h"

#include "runtime/Text.h"

bool CurrentURLRule::KeptOnClose(const std::string& text) {
    for (const char* scheme : {"http://", "ftp://", "https://"})
        if (rt::EqualsCI(rt::Left(text, static_cast<std::int64_t>(std::string(scheme).size())),
                         scheme))
            return true;
    return false;
}
