#pragma once
#include <string>

namespace bm::test {

// What a server may send before its final answer: "100 Continue" and an
// "103 Early Hints" with a header of its own. Clients pass both over.
inline const std::string kInterimAnswers =
    "HTTP/1.1 100 Continue\r\n\r\n"
    "HTTP/1.1 103 Early Hints\r\nLink: </style.css>; rel=preload\r\n\r\n";

} // namespace bm::test
