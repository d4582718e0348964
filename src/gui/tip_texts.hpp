/*
 * Holds the wording as compile-time views over string literals, which live as long as the program
 * and need no owner. App::_tooltip() copies a text into the binding of one widget, and
 * App::_explain() gives the same text to several. Tk wraps long lines to the tip's width, so a
 * line break belongs in a text only where the reader should see one. Many texts quote limits,
 * shortcuts and option names; nothing ties these to the code that carries them out, so a change
 * there must be repeated here by hand.
 */
#pragma once
// The hover-tip texts of the main window. Paragraphs are separated by a blank line,
// lines inside a paragraph by a single line break.

#include <string_view>

namespace tavrin::tips {

// Adjacent literals are joined with nothing between them, so each piece ends in its own space;
// without it "get" and "normalised" would run together. The text also says that Size and Fit are
// below, which depends on the window's layout.
inline constexpr std::string_view FOOTAGE =
    "The footage you're cutting from.\n\n"
    "All four measurements matter: files shorter than one clip can't be used, and mixed sizes and frame rates get "
    "normalised to a single shape — which is what Size and Fit below decide.";
// The shortcut in brackets is only text and binds no key.
inline constexpr std::string_view ADD =
    "Choose the videos to cut from. Add as many as you like — different sizes, frame rates and orientations all mix "
    "fine. (Ctrl+O)";
inline constexpr std::string_view REMOVE = "Drop the selected files from the list.";
inline constexpr std::string_view CLEAR = "Start over with no footage.";
inline constexpr std::string_view THE_CUT =
    "What the montage is made of: how long it runs, and how long each cut inside it lasts.";
inline constexpr std::string_view TOTAL =
    "How long the finished montage should be, in seconds. 60 = a one-minute video.";
inline constexpr std::string_view EACH_CLIP =
    "How long each individual cut is. A 30 second total made of 5 second clips gives you 6 clips. Shorter clips feel "
    "faster and need more footage to draw from.";
inline constexpr std::string_view SHUFFLE =
    "Put the clips in random order. Turn this off to keep them in the order they happen in your footage.";
// The example range is a fifth either way of the 10 seconds asked for. It is a rough guide, and
// the text sends the reader to the plan line for the real figures.
inline constexpr std::string_view CUT_AT_PAUSES =
    "Puts every cut in a gap in the speech instead of at an exact interval, so clips start and end between words "
    "rather than through them.\n\n"
    "The trade: clip lengths vary a little — ask for 10s and you get roughly 8 to 12. The plan line shows the "
    "range.\n\n"
    "Footage with no speech (music, b-roll) is left alone.";
// The advice to draft at 'small' and finish at 'high' holds only while quality has no say in which
// moments are picked, as OUTPUT promises. The two option names also appear in QUALITY and should
// stay the same in both.
inline constexpr std::string_view SEED =
    "Optional. Controls the randomness.\n\n"
    "Leave it blank and every Render gives you a different cut.\n\n"
    "Put anything in it — a number or a word like beach-v3 — and the same seed with the same settings always "
    "reproduces the identical cut. Use it to draft at 'small' quality, then re-render the version you liked at "
    "'high'.\n\n"
    "Don't like this cut? Change the number for a completely different one.";
// The quoted phrase refers to wording on the screen, so it helps only while that wording stays the
// same.
inline constexpr std::string_view PLAN =
    "What your current settings add up to — and, when they don't add up, why.\n\n"
    "'Unused slots in reserve' counts the other moments of clip length in your footage that the plan does not "
    "use: a re-roll swaps a clip for one of them, so plenty means re-roll has lots of "
    "alternatives to offer.";
inline constexpr std::string_view OUTPUT =
    "How the finished file is made: its shape, how footage of a different shape is fitted into it, picture quality, "
    "and whether it keeps its sound.\n\n"
    "None of these change WHICH moments were picked, so your re-rolls survive changing them.";
// The options are separated by single breaks so that they read as one list under the first
// paragraph. The × and the long dashes are not ASCII, so the file has to be saved and compiled as
// UTF-8 or they show up garbled.
inline constexpr std::string_view SIZE =
    "The frame size of the finished video.\n\n"
    "source — keep your footage's own size. The default, and the right answer when your clips all match.\n"
    "vertical — 1080×1920, for Reels, TikTok and Shorts.\n"
    "square — 1080×1080, for feed posts.\n"
    "1080p / 720p — standard widescreen.";
// For example, a 1920×1080 shot in a 1080×1080 frame: crop keeps the full height and loses 420
// pixels on each side, while pad shrinks the picture to about 608 high and fills the rest with
// bars above and below.
inline constexpr std::string_view FIT =
    "What to do when your footage is a different shape from the output. Does nothing when they already match.\n\n"
    "crop — scale up until the frame is full, cut off the edges. No bars, but you lose the sides.\n"
    "pad — fit the whole picture in and add black bars. You keep everything, but it doesn't fill the screen.\n\n"
    "Cropping is always from the centre, so use pad if your subject sits off to one side.";
inline constexpr std::string_view QUALITY =
    "Picture quality against file size.\n\n"
    "high — best picture, biggest file.\n"
    "balanced — the default; fine for anything you're posting.\n"
    "small — smallest file, softest picture.\n\n"
    "Set a seed and you can draft at 'small' then re-render the same cut at 'high'.";
inline constexpr std::string_view MUTE =
    "Leave all sound out of the montage. Use this when you're putting a music track over it afterwards.";
inline constexpr std::string_view SHOT_CHECK =
    "Looks at every picked clip and moves the ones nobody wants to another moment of the same file: clips that "
    "are more than a tenth black, more than half one frozen picture, or that start or end within 0.3s of a hard "
    "cut, where a sliver of another shot would flash. A re-roll lands only on a usable moment.\n\n"
    "A file with no usable moment at all (a still picture, a slide) keeps its clips; their cards are marked.";
// A card's mark, by what is wrong with its clip.
inline constexpr std::string_view MARK_BLACK =
    "More than a tenth of this clip is black. Re-roll it to get a usable moment, or keep it if you want it.";
inline constexpr std::string_view MARK_FROZEN =
    "More than half of this clip is one frozen picture. Re-roll it to get a usable moment, or keep it if you want it.";
// Only this mark suggests a nudge, because here the trouble sits at an edge. With a cut 0.2 s
// after the start, one step of half a second later puts the start 0.3 s past it, and the sliver is
// gone.
inline constexpr std::string_view MARK_CUT_AT_EDGE =
    "A hard cut of the footage falls within 0.3s of this clip's start or end: a sliver of another shot flashes at "
    "the join. Nudge it past the cut, re-roll it, or keep it if you want it.";
// The limit applies to raising the sound: a clip that needs +15 dB gets 12 and stays 3 dB below
// the rest.
inline constexpr std::string_view EVEN_LOUDNESS =
    "Bring every clip's sound to the same loudness, so quiet and loud footage sit together and nobody reaches for "
    "the volume at a cut. Each clip gets one steady gain (never more than +12 dB); its own louder and softer moments "
    "stay as they are. Off: the sound as the files have it.";
inline constexpr std::string_view SAVE_TO =
    "Where the finished .mp4 is written. Filled in for you from the first file you add — edit it here or use Browse.";
inline constexpr std::string_view CANCEL = "Stop the render. Nothing is kept. (Esc)";
// Names the Shots tab, so it has to follow if that tab is renamed.
inline constexpr std::string_view RENDER =
    "Cut and encode the montage. Check the Shots tab first — you can replace or move any clip before committing to "
    "it. (Ctrl+Enter)";

// The cut-file buttons at the top.
inline constexpr std::string_view OPEN_CUT =
    "Pick up a cut you saved: its footage, its settings and every clip exactly as you left them. (Ctrl+Shift+O)";
inline constexpr std::string_view SAVE_CUT =
    "Keep this cut — the footage, the settings and every clip with your re-rolls and nudges — in a file, to come "
    "back to it later or render it again from the command line in another shape. (Ctrl+S)";

// The save dialog builds its file types from TIMELINE_FORMATS, but this list is written by hand,
// so a format added there needs a line here too. The .edl line takes back the "framed as here" of
// the first paragraph for that one format.
inline constexpr std::string_view EXPORT_TIMELINE =
    "Finish the cut in your editor: every clip in place on a timeline of the montage's size and frame rate, "
    "framed as here, with its sound.\n\n"
    ".mlt — Shotcut\n"
    ".xml — Premiere Pro, DaVinci Resolve (Final Cut Pro 7 XML)\n"
    ".edl — most editors (CMX 3600; no framing)\n"
    ".otio — OpenTimelineIO";

// The history buttons of the Shots tab.
inline constexpr std::string_view UNDO =
    "Take back the last change to the cut: a re-roll, a nudge, a new plan, or files added or removed. (Ctrl+Z)";
inline constexpr std::string_view REDO = "Make the change you took back again. (Ctrl+Shift+Z or Ctrl+Y)";

// The buttons of a shot card.
inline constexpr std::string_view PLAY =
    "Play this clip with sound, cropped exactly as it will appear in the finished video. Closes itself at the end.";
// Promises the same source file and an untouched remainder; SHOT_CHECK adds that the new moment is
// a usable one.
inline constexpr std::string_view REROLL =
    "Pick a different moment from this same file. Use it when a shot is blurred, badly framed, or dull — the rest "
    "of the montage is untouched.";
// The step is spelled out here and in LATER, so both need editing if it changes.
inline constexpr std::string_view EARLIER = "Start this clip half a second earlier.";
inline constexpr std::string_view LATER = "Start this clip half a second later.";

}  // namespace tavrin::tips
