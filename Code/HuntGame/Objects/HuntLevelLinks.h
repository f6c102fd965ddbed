#pragma once
// What the hunt's objects and tutorial steps ask of the running hunt level and of its HUD:
// the level's play mode and end, the HUD's contract tallies, panels and buttons.
//
// The hunt game installs the table that answers from the current hunt level and the HUD it
// finds by exact type; this base answers as a game without a hunt level or HUD does (nothing
// shown, nothing recorded, nothing counted), so an object outside a hunt does nothing.

#include "KestEngine/Base/Misc/KestStringRef.h"

class HuntLevelLinks
{
public:
    virtual ~HuntLevelLinks() {}

    // -- The hunt level -----------------------------------------------------------------------
    /// The play mode (1 default gallery targets, 2 the hunt's own targets); 0 without a hunt level.
    virtual int GetPlayMode() { return 0; }
    /// Completes the hunt with the outcome flags through the level's end-once rule (a hunt
    /// that has ended stays ended); 0 when nothing completed or without a hunt level.
    virtual int CompleteLevel(int first, int second, int third)
    {
        (void)first;
        (void)second;
        (void)third;
        return 0;
    }

    /// The hunt level goes on watching for the second buck once the tutorial has gone and ends
    /// the hunt delay seconds after it falls; 0 without a hunt level.
    virtual int WatchForFinalBuck(float delay)
    {
        (void)delay;
        return 0;
    }

    // -- The hunt HUD ---------------------------------------------------------------------------
    /// The contract tallies record a hit of the ring (0 outside .. 3 bullseye) on a target of
    /// the kind; 0 (nothing recorded) without a HUD.
    virtual int RecordTargetHit(const TypeName& kind, int sector)
    {
        (void)kind;
        (void)sector;
        return 0;
    }
    /// The kills of the creature in the contract tallies; 0 without a HUD.
    virtual int CountCreatureKills(const TypeName& creature)
    {
        (void)creature;
        return 0;
    }
    /// The top-centre panel slides in unless it shows already; 0 without a HUD.
    virtual int SlideInTopCentre() { return 0; }
    /// The fire, weapon-switch and reload buttons on or off; 0 without a HUD.
    virtual int SetControlButtonsActive(int fire, int switchWeapon, int reload)
    {
        (void)fire;
        (void)switchWeapon;
        (void)reload;
        return 0;
    }
    /// The three weapon information panels on or off; 0 without a HUD.
    virtual int SetInfoPanelsActive(int first, int second, int third)
    {
        (void)first;
        (void)second;
        (void)third;
        return 0;
    }
    /// Whether the zoom crosshair shows: 1 it shows, 0 it is hidden, -1 without a HUD (a hunt
    /// without its HUD is neither zoomed in nor zoomed out).
    virtual int IsZoomCrosshairVisible() { return -1; }
};

/// The installed table (a neutral one until the game installs its own).
HuntLevelLinks* GetHuntLevelLinks();
/// Installs the table (null: the neutral one again); answers the previous one.
HuntLevelLinks* SetHuntLevelLinks(HuntLevelLinks* links);
