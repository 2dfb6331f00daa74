#pragma once
#include <string>

// The search bar of the extractor's text page: the next "http://" URL (URL
// search), the next occurrence of a word (word search), or the next URL that
// begins near an occurrence of a word (conditional URL search). It keeps the
// search state between presses and works on the text area's current text and
// selection, which the window hands in at each press; what it finds, the
// window selects.
//
// Positions count characters (code points) of the text; search positions
// are 1-based, selections 0-based, as in the text area. Every comparison
// ignores ASCII letter case.
class TextSearch {
public:
    // What a press found: a hit to select (1-based start, length in
    // characters), or a message, with or without a beep. A press that shows
    // a hit shows no message.
    struct Outcome {
        bool hit = false;
        int start = 0;
        int length = 0;
        std::string message;
        bool beep = false;
    };

    // A URL search sequence is under way (the next press continues after the
    // selection).
    bool urlkensakucheck = false;
    // The same for the word search.
    bool kensakucheck = false;
    // The current occurrence of the word in the conditional search; 0 none.
    int joukeniti = 0;
    // The conditional search walks the URLs near joukeniti.
    bool junkan = false;
    // Characters on each side of an occurrence that the conditional search
    // looks at.
    int kensakubyte = 100;

    Outcome mesop_urlkensaku(const std::string& text, int selStart, int selLength);
    Outcome mesop_mojikensaku(const std::string& text, int selStart, int selLength,
                              const std::string& word);
    Outcome mesop_urlbubunkensaku(const std::string& text, int selStart, int selLength,
                                  const std::string& word);

    // The width field's text changed: a number above 10 becomes the width.
    void WidthChanged(const std::string& fieldText);
    // Whether a press first puts "100" into the width field (its number is
    // below 10).
    static bool WidthNeedsReset(const std::string& fieldText);
    // A mode button chosen, or the word changed: the conditional search
    // starts again at the first occurrence.
    void ClearCondition();

    // The length of the URL whose "http://" begins at the 1-based position p
    // of text: up to the first character after "http://" that cannot belong
    // to a URL, or to the end.
    static int URLLength(const std::u32string& text, int p);
    // The first position at or after start (1-based; below 1 means 1) where
    // find begins, ASCII case ignored; 0 when none.
    static int Find(const std::u32string& text, int start, const std::u32string& find);
    static std::u32string Chars(const std::string& utf8);

    static constexpr const char* kNotFound = "見つかりませんでした";
};
