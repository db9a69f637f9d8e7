// The quick guide's topic lookup and layout; the topic texts are in
// quick_guide_topics.cpp.
#include "extension/import/quick_guide.h"

namespace vyt {

std::size_t guideTopicIndex(std::u16string_view title)
{
    const std::vector<GuideTopic>& topics = guideTopics();
    for (std::size_t i = 0; i < topics.size(); ++i)
        if (topics[i].title == title)
            return i;
    return 0;
}

GuideLayout guideLayout(int width, int height)
{
    GuideLayout l;
    l.topicsLabel = {14, 12, 244, 20};
    l.list = {14, 36, 244, height - 96};
    l.title = {274, 12, width - 288, 20};
    l.text = {274, 36, width - 288, height - 96};
    l.hint = {14, height - 43, width - 138, 26};
    l.close = {width - 112, height - 46, 98, 28};
    return l;
}

} // namespace vyt
