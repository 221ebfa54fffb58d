#pragma once

class MorvaneFXEditor;

/** The editor's views and display flags: the compact and full views, the page on show behind its tab, and
    the TIPS, SPECTRAL CLOUD and LABELS ASIDE switches, each saved with the UI settings when it changes.
    Message thread only. */
class EditorViews
{
public:
    explicit EditorViews (MorvaneFXEditor& editor);

    /** Shows the tabs and the page of the processor's page index in the full view, nothing of them in the
        compact view; repaints the editor. */
    void updateVisibility();

    /** The COMPACT switch was clicked: the view it now shows, at its size. */
    void compactClicked();

    /** A tab was clicked: its page is shown (the processor keeps the index for the next editor). */
    void tabClicked (int pageIndex);

    /** The TIPS switch: help texts on (a tooltip window) or off (saved when changed). */
    void setTips (bool on);

    /** Makes or deletes the tooltip window as the TIPS flag says. */
    void applyTips();

    /** Turns the portholes' spectral cloud on or off (and saves the flag when it changed). */
    void setSpectralCloud (bool on);

    /** Makes the FREEZE buttons move their labels aside while a porthole shows a picture (saved when changed). */
    void setLabelsAside (bool on);

private:
    MorvaneFXEditor& editor;
};
