#pragma once

// The panel's layout: fixed, whatever the panel's size. The one place of its
// numbers: MainComponent places its children by them, and the build writes
// them out for the tests that click and look at the window
// (bin/program-facts.sh, made by program-facts from this header).
namespace PanelLayout
{
struct Bounds
{
    int x, y, width, height;

    constexpr int centreX() const { return x + width / 2; }
    constexpr int centreY() const { return y + height / 2; }
};

inline constexpr int width = 500;
inline constexpr int height = 210;

inline constexpr Bounds inputBox      { 120,  15, 356, 24 };
inline constexpr Bounds outputBox     { 120,  45, 356, 24 };
inline constexpr Bounds rescanButton  { 356,  75, 120, 24 };
inline constexpr Bounds countLabel    { 380, 103, 100, 24 };
inline constexpr Bounds progressBar   {  30, 130, 450, 24 };
inline constexpr Bounds executeButton { 365, 170,  50, 24 };
inline constexpr Bounds exitButton    { 425, 170,  50, 24 };
} // namespace PanelLayout
