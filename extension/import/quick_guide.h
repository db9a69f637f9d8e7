#pragma once
// The quick guide's contents and layout, without widgets: the 26 topics in
// their order, which topic a title opens, and where the window's controls go
// for a given client size. The window is VYTQuickGuide
// (extension/import/ui/quick_guide_window.h).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vyt {

struct GuideTopic {
    std::u16string title;
    std::u16string text;  // lines separated by CR LF
};

inline constexpr std::size_t kGuideTopicCount = 26;

// The topics, in the order the guide lists them.
const std::vector<GuideTopic>& guideTopics();

// The topic whose title equals `title` exactly (letter case included); 0,
// "Start here", when there is none or no title is given.
std::size_t guideTopicIndex(std::u16string_view title);

// The smallest client size the guide can be made.
inline constexpr int kGuideMinWidth = 800;
inline constexpr int kGuideMinHeight = 480;

struct GuideRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const GuideRect&) const = default;
};

// Where the controls go for a client area of `width` x `height`.
struct GuideLayout {
    GuideRect topicsLabel, list, title, text, hint, close;
};
GuideLayout guideLayout(int width, int height);

} // namespace vyt
