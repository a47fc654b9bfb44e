/*
 * Derives the whole catalogue on demand from seven category rows and matching word lists, storing
 * no novels. novel_at computes every field of a novel from its category and index, find_novel
 * turns an id back into that pair, and search regenerates every novel of every category. Fields
 * come from picking table entries by arithmetic on index and category number, so repeated calls
 * agree. A few featured entries and one prolific author override the generated values.
 */
#include "demo/site_catalogue.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>

#include "text/gbk_text.h"

namespace lorevane::demo {

namespace {

using std::string_view_literals::operator""sv;

// Row order matters: word_table follows it, and table_slot reads positions from it.
constexpr std::array<Category, 7> category_table = {{
    {23, "都市·娱乐", 150, Pagination::last_page_link, PageCharset::gbk, {"都市生活", "娱乐明星"}},
    {25, "武侠·仙侠", 12, Pagination::last_page_link, PageCharset::gbk, {"古典仙侠", "传统武侠"}},
    {26, "奇幻·玄幻", 9, Pagination::last_page_link, PageCharset::gbk, {"东方玄幻", "西方奇幻"}},
    {27, "科幻·灵异", 6, Pagination::page_links_only, PageCharset::gbk, {"星际科幻", "灵异悬疑"}},
    {28, "历史·军事", 5, Pagination::last_page_link, PageCharset::gbk, {"架空历史", "战争幻想"}},
    {29, "竞技·游戏", 4, Pagination::page_links_only, PageCharset::gbk, {"电子竞技", "体育竞技"}},
    {55, "二次元", 7, Pagination::last_page_link, PageCharset::utf8_crlf, {"校园日常", "异世界"}},
}};

struct Words {
    std::array<std::string_view, 8> heads;
    std::array<std::string_view, 8> tails;
    std::array<std::string_view, 3> openings;
};

// Same order as category_table.
constexpr std::array<Words, 7> word_table = {{
    {{"都市", "繁华", "霓虹", "商海", "星光", "逆袭", "职场", "豪门"},
     {"风云", "人生", "之路", "传奇", "往事", "狂潮", "王者", "神医"},
     {"小镇青年带着一身医术闯进了大都市。", "落魄歌手在一场选秀中重新站上舞台。",
      "普通职员意外得到一份来历不明的遗产。"}},
    {{"青锋", "剑影", "问道", "踏雪", "御风", "紫霄", "寒江", "流云"},
     {"剑歌", "仙途", "江湖行", "侠客传", "长生诀", "天书", "刀谱", "录"},
     {"山村少年拾到半卷残破的剑谱。", "被逐出师门的弟子在江湖中另寻大道。",
      "一柄断剑牵出百年前的一桩旧案。"}},
    {{"龙骨", "魔法", "万界", "神域", "秘境", "元素", "圣光", "深渊"},
     {"法师", "王座", "纪元", "之门", "领主", "传说", "编年史", "契约"},
     {"没有天赋的学徒唤醒了沉睡的古龙。", "边境小城的领主接手了一片荒芜的土地。",
      "裂开的天穹后面藏着另一个世界。"}},
    {{"星际", "时空", "机甲", "末日", "诡异", "午夜", "量子", "深海"},
     {"档案", "迷城", "回响", "信号", "调查", "方舟", "残响", "遗迹"},
     {"一段来自深空的信号打破了观测站的平静。", "午夜的旧公寓里总有人敲响不存在的门。",
      "维修工在废弃的机甲里发现了一段记忆。"}},
    {{"大唐", "两宋", "烽火", "铁血", "边关", "长城", "汉阙", "战国"},
     {"风华", "谋士", "将军", "春秋", "山河", "兵锋", "王朝", "狼烟"},
     {"一介书生在乱世中投笔从戎。", "边关小卒凭着一张地图改变了战局。",
      "没落的世家子弟在朝堂上步步为营。"}},
    {{"电竞", "网游", "全职", "球场", "赛道", "棋局", "绿茵", "虚拟"},
     {"之王", "高手", "冠军", "MVP", "狂徒", "巅峰", "少年", "战神"},
     {"退役选手带着一支草根战队重返赛场。", "新手玩家在开服第一天触发了隐藏任务。",
      "替补队员在决赛的最后一分钟被派上场。"}},
    {{"樱花", "轻音", "魔女", "学园", "异世界", "猫耳", "偶像", "夏日"},
     {"物语", "日常", "少女", "同好会", "旅行", "约定", "恋曲", "社团"},
     {"转学生在开学第一天走错了社团教室。", "见习魔女的扫帚总是在半空中罢工。",
      "一觉醒来，我成了异世界公会的看板娘。"}},
}};

constexpr std::array middles = {"他步步为营，化解一次次危机。"sv, "旧日的恩怨在此刻被重新揭开。"sv,
                                "一场看不见的较量悄然展开。"sv, "朋友与对手的界线渐渐模糊。"sv};
constexpr std::array closings = {"究竟谁才是最后的赢家？"sv, "且看主角如何写下属于自己的故事。"sv,
                                 "一切，才刚刚开始。"sv};
constexpr std::array taglines = {"全书已完结，欢迎下载阅读。"sv, "每周更新，敬请期待。"sv};

constexpr std::array surnames = {"林"sv, "苏"sv, "顾"sv, "沈"sv, "陆"sv,
                                 "江"sv, "叶"sv, "白"sv, "秦"sv, "萧"sv};
constexpr std::array given_names = {"听雨"sv, "半夏"sv, "南柯"sv, "知秋"sv,
                                    "长歌"sv, "清欢"sv, "北辰"sv, "若水"sv};
constexpr std::array publishers = {"书虫小铺"sv, "夜读人"sv, "txt搬运工"sv,
                                   "青苔"sv,     "拾光者"sv, "阿九"sv};

constexpr std::string_view prolific_author = "云外客";
constexpr int prolific_category = 25;
constexpr int prolific_novels = 23;

struct Featured {
    int category;
    int index;
    std::string_view title;
    std::string_view note;
};

constexpr std::array featured = {
    Featured{23, 2, "星槎酒馆", "[精校]"},
    Featured{23, unsafe_title_id % 10000 - 1, "../旧城/..往事", ""},
    Featured{27, 1, "星槎Nova号", "(完本)"},
    Featured{27, 6, "星槎往事", ""},
    Featured{55, 3, "星槎上的猫", "(轻小说)"},
};

// Position by pointer difference, so the reference must point into category_table itself, as those
// from categories() and find_category do.
std::size_t table_slot(const Category& category) {
    return static_cast<std::size_t>(&category - category_table.data());
}

std::string make_size(int index, int number) {
    // Gives 180 to 6179 KB, shown in MB from 1024 on: index 0 of category 23 gives 180 + 3013 =
    // 3193 KB, printed as "3.12 MB".
    const int kilobytes = 180 + (index * 7919 + number * 131) % 6000;
    char buffer[32];
    if (kilobytes >= 1024) {
        std::snprintf(buffer, sizeof buffer, "%.2f MB", kilobytes / 1024.0);
    } else {
        std::snprintf(buffer, sizeof buffer, "%d KB", kilobytes);
    }
    return buffer;
}

// Newest first: each listing page reaches about ten days further back.
std::string make_time(int index, int number) {
    using namespace std::chrono;
    // Two more days back for every three indexes, plus number % 5: index 0 of category 23 lies 3
    // days back, index 3 lies 5.
    const sys_days day = sys_days{year{2024} / June / 30} - days{index * 2 / 3 + number % 5};
    const year_month_day date{day};
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return buffer;
}

// Wraps n into the table; callers pass only non-negative values.
template <typename Table>
auto pick(const Table& table, int n) {
    return table[static_cast<std::size_t>(n) % table.size()];
}

// With 8 heads and 8 tails, indexes 0 to 63 give distinct pairs. Each later block of 64 repeats
// them with a suffix: index 64 of category 23 is heads[0] + tails[0] + "2".
std::string make_title(const Words& words, int index) {
    const int heads = static_cast<int>(words.heads.size());
    const int tails = static_cast<int>(words.tails.size());
    // The head shifts with each round of tails, so every novel with index 8k has another head.
    std::string title(pick(words.heads, index + index / heads));
    title += pick(words.tails, index / heads);
    if (const int round = index / (heads * tails); round > 0) title += std::to_string(round + 1);
    return title;
}

// Keeps the site's HTML indents and line break, which novel_text strips or turns into CR LF.
std::string make_synopsis(const Words& words, int index) {
    std::string text = "&nbsp;&nbsp;&nbsp;&nbsp;";
    text += pick(words.openings, index);
    text += "\u3000";
    text += pick(middles, index / 3);
    text += " ";
    text += pick(closings, index / 12);
    text += "<br />\n&nbsp;&nbsp;&nbsp;&nbsp;";
    text += pick(taglines, index);
    return text;
}

// Tested in this order: index 17 passes both tests and gets (完结), while index 3 gets [TXT全集].
std::string_view note_for(int index) {
    if (index % 5 == 2) return "(完结)";
    if (index % 7 == 3) return "[TXT全集]";
    return {};
}

// A byte walk: the catalogue's texts are UTF-8, in which no byte of a multi-byte character is
// an ASCII letter.
bool contains_ignoring_ascii_case(std::string_view text, std::string_view needle) {
    // The bound stops the window at the text's end; a needle longer than the text matches nothing.
    for (std::size_t at = 0; at + needle.size() <= text.size(); ++at) {
        if (text::starts_with_ignoring_case(text.substr(at), needle)) return true;
    }
    return false;
}

}  // namespace

std::span<const Category> categories() {
    return category_table;
}

const Category* find_category(int number) {
    for (const Category& category : category_table) {
        if (category.number == number) return &category;
    }
    return nullptr;
}

std::optional<Novel> novel_at(const Category& category, int index) {
    if (index < 0 || index >= category.page_count * novels_per_page) return std::nullopt;
    const Words& words = word_table.at(table_slot(category));
    const int number = category.number;

    Novel novel;
    // Ids are one above the index: category 23's index 0 is 230001, which find_novel undoes.
    novel.id = number * 10000 + index + 1;
    novel.category = number;
    novel.title = make_title(words, index);
    novel.title_note = note_for(index);
    // Overrides title and note only, and an empty note clears the generated one.
    for (const Featured& entry : featured) {
        if (entry.category == number && entry.index == index) {
            novel.title = entry.title;
            novel.title_note = entry.note;
        }
    }
    // Every eighth index of category 25, at most 23 novels, shares one author.
    if (number == prolific_category && index % 8 == 0 && index / 8 < prolific_novels) {
        novel.author = prolific_author;
    } else {
        novel.author = std::string(pick(surnames, index * 3 + number)) +
                       std::string(pick(given_names, index * 5 + index / 8 + number));
    }
    novel.size = make_size(index, number);
    novel.publisher_number = (index * 5 + number) % static_cast<int>(publishers.size());
    novel.publisher = pick(publishers, novel.publisher_number);
    novel.time = make_time(index, number);
    novel.synopsis = make_synopsis(words, index);
    novel.sub_category = index % 2;
    constexpr std::array shapes = {CoverShape::image_src, CoverShape::link_target, CoverShape::both,
                                   CoverShape::none};
    novel.cover = pick(shapes, index);
    return novel;
}

// Editions above 1 move the time to a July day numbered by the edition and capped at 28, so
// editions 28 and up share a day.
Novel in_edition(Novel novel, int edition) {
    if (edition > 1) {
        char day[16];
        std::snprintf(day, sizeof day, "2024-07-%02d", std::min(edition, 28));
        novel.time = day;
    }
    return novel;
}

// 230000 yields index -1, and an id past a category's last novel yields an index out of range;
// novel_at refuses both.
std::optional<Novel> find_novel(int id) {
    if (id <= 0) return std::nullopt;
    const Category* category = find_category(id / 10000);
    if (category == nullptr) return std::nullopt;
    return novel_at(*category, id % 10000 - 1);
}

// Regenerates the whole catalogue on each call, so results come in table order and then by index.
// Matching ignores ASCII case only, so "nova" finds "星槎Nova号".
std::vector<Novel> search(std::string_view keyword) {
    std::vector<Novel> found;
    if (keyword.empty()) return found;
    for (const Category& category : category_table) {
        for (int index = 0; index < category.page_count * novels_per_page; ++index) {
            std::optional<Novel> novel = novel_at(category, index);
            if (contains_ignoring_ascii_case(novel->title, keyword) ||
                contains_ignoring_ascii_case(novel->author, keyword)) {
                found.push_back(std::move(*novel));
            }
        }
    }
    return found;
}

}  // namespace lorevane::demo
