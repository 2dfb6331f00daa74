#pragma once

// What the URL translation runners may change in the single-download window
// they translate for (S_SplitDownload of a stage): the window implements it;
// the multi-download window passes none, and the setting has no effect there.
class SplitDownloadTarget {
public:
    virtual ~SplitDownloadTarget() = default;
    // S_SplitDownload = 1: p_itijiBunkatsuDLStop = True, so the window
    // downloads its current item over one connection, unsplit, once.
    virtual void SetItijiBunkatsuDLStop() = 0;
    // S_SplitDownload = 2: ticks the window's split-download check box
    // "分割DL" (CheckBox1), which allows split downloads in that window.
    virtual void TickSplitDownload() = 0;
};
