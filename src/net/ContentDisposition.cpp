#include "net/ContentDisposition.h"

#include "net/HeaderFields.h"
#include "runtime/Text.h"

namespace {

constexpr std::string_view kName = "Content-Disposition:";

} // namespace

ContentDisposition::Name ContentDisposition::FileName(std::string_view head) {
    Name n;
    const std::size_t p = HeaderFields::Find(head, kName);
    if (p == 0)
        return n;
    n.found = true;
    const std::size_t start = p - 1 + kName.size();
    n.fileName =
        FileNameOfValue(start < head.size() ? head.substr(start, 256) : std::string_view());
    return n;
}

std::string ContentDisposition::FileNameOfValue(std::string_view value) {
    const std::size_t lineEnd = value.find("\r\n");
    const std::string_view line = value.substr(0, lineEnd);
    std::string name = rt::NthField(line, "filename=", 2);
    std::erase(name, '"');
    return rt::Trim(rt::NthFieldB(name, ";", 1));
}
