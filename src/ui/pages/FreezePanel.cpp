#include "ui/pages/FreezePanel.h"

#include "processor/MorvaneFXProcessor.h"

namespace fxfreezes
{
FreezePanel::FreezePanel (MorvaneFXProcessor& processorToUse) : processor (processorToUse) {}
FreezePanel::~FreezePanel() { stopTimer(); }

void FreezePanel::open() {}
void FreezePanel::close() { setVisible (false); }
void FreezePanel::showSaved (const SavedFreezeInfo&) {}
void FreezePanel::refreshList (const juce::String&) {}
void FreezePanel::setStatus (const juce::String& text, bool isError) { status = text; statusIsError = isError; }
void FreezePanel::updateButtons() {}
void FreezePanel::setMode (int newMode) { mode = newMode; }
void FreezePanel::saveLayers (int, int) {}
void FreezePanel::loadEntry (int) {}
void FreezePanel::startRename() {}
void FreezePanel::askToDelete() {}
void FreezePanel::confirmAction() {}
void FreezePanel::revealFolder() {}
void FreezePanel::paint (juce::Graphics&) {}
bool FreezePanel::keyPressed (const juce::KeyPress&) { return true; }
void FreezePanel::resized() {}
void FreezePanel::timerCallback() {}
int FreezePanel::getNumRows() { return entries.size(); }
void FreezePanel::paintListBoxItem (int, juce::Graphics&, int, int, bool) {}
void FreezePanel::selectedRowsChanged (int) {}
void FreezePanel::listBoxItemDoubleClicked (int, const juce::MouseEvent&) {}
void FreezePanel::deleteKeyPressed (int) {}
void FreezePanel::returnKeyPressed (int) {}
int FreezePanel::selectedIndex() const { return -1; }
void FreezePanel::placeOkButton() {}
} // namespace fxfreezes
