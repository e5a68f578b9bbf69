#pragma once

#include "Models/Preferences.h"

#include <functional>

class CompactActivityChoice;
class MediaPeek;
class PanelInputs;
class PanelNavigation;
class PreferenceApplication;
class PreferenceHolder;

// Carries a change of the preferences through the store and on to the file: normalises the
// record, has the controllers follow it, then the compact choice, the tab, the song-change peek
// and the panels' layout. A change applied without a write (a slider's drag) waits for the save
// that ends the run of changes, so each step shows at once and the file is written once. Main
// thread only.
class PreferenceChanges final
{
public:
    // The policies that follow a change.
    struct Policies
    {
        CompactActivityChoice &compact;
        PanelNavigation &navigation;
        MediaPeek &peek;
    };

    // Changes the record `holder` holds, and its error and notice lines; reads from `panel`
    // whether the store runs; `refreshPanels` lays the panels out anew. Everything given must
    // outlive it.
    PreferenceChanges(PreferenceHolder &holder, const PanelInputs &panel, PreferenceApplication &application,
                      Policies policies, std::function<void()> refreshPanels);

    // Puts the held preferences into effect and writes them; false when launch at login or the
    // write failed (the error line says why).
    bool save();
    // Puts the held preferences into effect and leaves the write to a later save.
    void apply();
    // Writes the preferences when a change applied since the last write awaits it.
    bool savePending();
    bool hasUnsaved() const { return m_unsaved; }
    // Every preference back to its default except completedOnboarding, saved.
    bool reset();

private:
    PreferenceHolder &m_holder;
    const PanelInputs &m_panel;
    PreferenceApplication &m_application;
    Policies m_policies;
    std::function<void()> m_refreshPanels;
    // Applied but not written yet, and the record applied before the first such change.
    bool m_unsaved = false;
    Preferences m_unsavedSince;
};
