#pragma once
#include <string>

// What the queue logic of a multi-download window needs of its window. The
// window implements it in a few lines; so does a test.
class MQueueOwner {
public:
    virtual ~MQueueOwner() = default;

    // The counter label (complete items "/" rows).
    virtual void SetCounterText(const std::string& text) = 0;
    // Arms the one-shot auto-start timer (AutoStartTimer).
    virtual void ArmAutoStart() = 0;
    // Stops the transfer, retry timer or translation that works on the item
    // INDEX, before its row is removed (the slot's stop button for the slot
    // whose p_ListLabel is the item).
    virtual void StopItem(const std::string& index) = 0;
    // The item INDEX leaves the queue for good: what it began and can never
    // go on with (a part written aside to replace a file) goes with it.
    virtual void ItemLeft(const std::string& /*index*/) {}
    // Ends the active run as a user stop, without its end options
    // (MP_AllStop with False).
    virtual void StopRun() = 0;
    // URL translation of one URL outside any item and slot
    // (MP_URLhenkan(url, fileName, referer, "", -1)): the download URL, or
    // several separated by CR with their file names likewise in fileName;
    // "" when a page fetch will add the items later.
    virtual std::string URLTranslate(const std::string& url, std::string& fileName,
                                     const std::string& referer) = 0;
    // Opens the item settings sheet for the selected rows (MP_SelectItemInfo).
    virtual void SelectItemInfo() = 0;
    // A message box on the window.
    virtual void Message(const std::string& text) = 0;
};
