/*
 * Checks how a chat message becomes a link preview, first through the separate steps (finding the
 * link, cleaning text, resolving addresses, collecting text from HTML, recognising video links)
 * and then through generate_link_preview as a whole. The whole runs against a loopback server that
 * the test network presents as site.test. Its results have three forms the tests keep apart: an
 * error, a success without a preview, and a success with one. The recorded request paths show
 * which pages and pictures were really asked for, and in what order.
 */
#include "link_preview/preview_generation.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <gumbo.h>

#include <gtest/gtest.h>

#include <functional>

#include "link_preview/test_seams.h"
#include "preview_server.h"

namespace tovren::link_preview {
namespace {
using namespace testing;

TEST(FindFirstWebUrl, CutsTheLinkOutOfTheText) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"see (https://example.org/a).", "https://example.org/a"},
      {"wow (https://example.org/b!)", "https://example.org/b"},
      {"list: https://example.org/c?, then", "https://example.org/c"},
      {"[https://example.org/d]", "https://example.org/d"},
      {"https:// is not a link", "https://"},
      {"HTTPS://EXAMPLE.ORG", std::nullopt},
      {"no link here", std::nullopt},
      {"http://first.example then https://second.example", "http://first.example"},
      {"https://second.example then http://first.example", "https://second.example"},
      {"inside:xhttps://glued.example/x", "https://glued.example/x"},
      {"https://nbsp.example/a\u00a0rest", "https://nbsp.example/a"},
      {"https://ideographic.example/a\u3000rest", "https://ideographic.example/a"},
      {"https://tab.example/a\tb", "https://tab.example/a"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(find_first_web_url(text), expected) << text;
}

// The ellipsis comes on top of the limit: 301 characters with a limit of 300 give 300 characters
// plus the ellipsis. Text with nothing but white space counts as no text.
TEST(CleanPreviewText, CollapsesSpaceAndCutsAtTheLimit) {
  EXPECT_EQ(clean_preview_text(std::nullopt, 10), std::nullopt);
  EXPECT_EQ(clean_preview_text("   \n\t ", 10), std::nullopt);
  EXPECT_EQ(clean_preview_text(" two\n\t   words ", 300), "two words");
  const std::string three_hundred(300, 'a');
  EXPECT_EQ(clean_preview_text(three_hundred, 300), three_hundred);
  EXPECT_EQ(clean_preview_text(three_hundred + "b", 300), three_hundred + "\u2026");
  // Characters, not bytes: five two-byte letters fit a limit of five.
  EXPECT_EQ(clean_preview_text("\u00e9\u00e9\u00e9\u00e9\u00e9", 5), "\u00e9\u00e9\u00e9\u00e9\u00e9");
  EXPECT_EQ(clean_preview_text("\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", 5), "\u00e9\u00e9\u00e9\u00e9\u00e9\u2026");
}

// Relative forms follow the page's address: "pic.png" replaces the last path part and gives
// /dir/pic.png, while "//cdn.example/a.png" takes only the scheme from the base. White space
// around the reference is dropped.
TEST(ResolvePreviewUrl, OnlyWebAddressesWithoutCredentials) {
  const QUrl base(QStringLiteral("https://site.example/dir/page"));
  EXPECT_EQ(resolve_preview_url(base, " /img.png "), QUrl(QStringLiteral("https://site.example/img.png")));
  EXPECT_EQ(resolve_preview_url(base, "//cdn.example/a.png"), QUrl(QStringLiteral("https://cdn.example/a.png")));
  EXPECT_EQ(resolve_preview_url(base, "pic.png"), QUrl(QStringLiteral("https://site.example/dir/pic.png")));
  EXPECT_EQ(resolve_preview_url(base, "javascript:alert(1)"), std::nullopt);
  EXPECT_EQ(resolve_preview_url(base, "file:///etc/passwd"), std::nullopt);
  EXPECT_EQ(resolve_preview_url(base, "https://user:pw@cdn.example/a.png"), std::nullopt);
}

TEST(CollectLinkText, LeavesOutRepliesCodeAndQuotes) {
  const std::string html =
      "<mx-reply><a href=\"https://reply.example\">r</a></mx-reply><code>https://code.example</code>"
      "<blockquote>https://quote.example</blockquote><a href=\"https://u.example\">label</a>";
  // Three of the four links sit in left-out elements, so the first one found is the href of the
  // last anchor. The plain body "fallback" is not used when there is HTML.
  EXPECT_EQ(find_first_web_url(message_link_text("fallback", html)), "https://u.example");
  GumboOutput* out = gumbo_parse("<a href=\"U\">label</a>");
  // Searches depth first for the first anchor. It is a std::function because the lambda has to
  // call itself by name. The node type is tested first, since the element member of Gumbo's union
  // is valid only for element nodes.
  std::function<const GumboNode*(const GumboNode*)> first_a = [&](const GumboNode* n) -> const GumboNode* {
    if (n->type != GUMBO_NODE_ELEMENT) return nullptr;
    if (n->v.element.tag == GUMBO_TAG_A) return n;
    for (unsigned i = 0; i < n->v.element.children.length; ++i)
      if (auto* found = first_a(static_cast<const GumboNode*>(n->v.element.children.data[i]))) return found;
    return nullptr;
  };
  const GumboNode* a = first_a(out->root);
  ASSERT_NE(a, nullptr);
  std::string text;
  // The node belongs to the parse tree, so its text has to be collected before the tree is
  // destroyed. The string is a copy and can be compared afterwards.
  collect_link_text(a, text);
  gumbo_destroy_output(&kGumboDefaultOptions, out);
  // The href comes before the label, so a link's target is found ahead of an address written in
  // its label. The spaces keep both apart from neighbouring text.
  EXPECT_EQ(text, " U label  ");
  EXPECT_EQ(message_link_text("plain https://p.example", std::nullopt), "plain https://p.example");
}

// An id has 11 characters, so the one with 10 is refused. Hosts are compared whole: neither an
// unknown subdomain nor a longer name that starts with youtube.com is accepted. The v parameter
// may stand anywhere in the query.
TEST(VideoSiteLinks, TakeTheIdFromEachShape) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"https://www.youtube.com/watch?v=dQw4w9WgXcQ", "dQw4w9WgXcQ"},
      {"https://music.youtube.com/watch?a=1&v=dQw4w9WgXcQ", "dQw4w9WgXcQ"},
      {"https://youtu.be/dQw4w9WgXcQ", "dQw4w9WgXcQ"},
      {"https://m.youtube.com/shorts/dQw4w9WgXcQ", "dQw4w9WgXcQ"},
      {"https://youtube.com/embed/dQw4w9WgXcQ", "dQw4w9WgXcQ"},
      {"https://www.youtube.com/watch?x=dQw4w9WgXcQ", std::nullopt},
      {"https://www.youtube.com/watch?v=dQw4w9WgXc", std::nullopt},
      {"https://www.youtube.com/shorts", std::nullopt},
      {"https://evil.youtube.com/watch?v=dQw4w9WgXcQ", std::nullopt},
      {"https://youtube.com.example/watch?v=dQw4w9WgXcQ", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(video_id_of(QUrl(QString::fromLatin1(text))), expected) << text;
}

// Encodes a picture of one colour in memory. RGB32 has no alpha channel, which is why the previews
// made from it are expected as JPEG.
QByteArray png(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(QColor(200, 80, 20));
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter(&buffer, "png").write(image);
  return out;
}

class GeneratePreview : public ::testing::Test {
 protected:
  void SetUp() override {
    ensure_app();
    auto& h = server_.http();
    h.Get("/old", [](const httplib::Request&, httplib::Response& res) {
      res.status = 301;
      res.set_header("Location", "/articles/trail");
    });
    // The title holds extra spaces and a line break to be collapsed, and the second og:image must
    // never be requested. Both addresses are root-relative and need the page's own address to
    // resolve.
    h.Get("/articles/trail", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(
          "<html><head><title>Document title</title>"
          "<meta property=\"og:title\" content=\"  The north\n loop \">"
          "<meta name=\"description\" content=\"12 km through the pines\">"
          "<link rel=\"canonical\" href=\"/canonical/trail\">"
          "<meta property=\"og:image\" content=\"/pictures/cover.png\">"
          "<meta property=\"og:image\" content=\"/pictures/never.png\"></head><body>hi</body></html>",
          "text/html; charset=utf-8");
    });
    // Exactly twice 1200 x 630 in both directions, so the scaled picture fills the box without
    // rounding.
    h.Get("/pictures/cover.png", [](const httplib::Request&, httplib::Response& res) {
      const QByteArray bytes = png(2400, 1260);
      res.set_content(std::string(bytes.constData(), bytes.size()), "image/png");
    });
    h.Get("/bare", [](const httplib::Request&, httplib::Response& res) { res.set_content("<p>nothing</p>", "text/html"); });
    h.Get("/pdf", [](const httplib::Request&, httplib::Response& res) { res.set_content("%PDF", "application/pdf"); });
    // The type is in mixed case and names another charset, yet must count as HTML. The body of
    // 600,022 bytes stays below the HTML limit.
    h.Get("/untyped", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<title>untyped</title>" + std::string(600'000, ' '), "text/HTML; charset=ISO-8859-1");
    });
    // 1,048,577 bytes is 1024 x 1024 + 1, one byte more than 1 MiB.
    h.Get("/huge", [](const httplib::Request&, httplib::Response& res) { res.set_content(std::string(1'048'577, ' '), "text/html"); });
    h.Get("/direct.png", [](const httplib::Request&, httplib::Response& res) {
      const QByteArray bytes = png(300, 200);
      res.set_content(std::string(bytes.constData(), bytes.size()), "image/png");
    });
    h.Get("/svg", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><meta property=\"og:title\" content=\"S\"><meta property=\"og:image\" content=\"/pic.svg\"></html>",
                      "text/html");
    });
    h.Get("/pic.svg", [](const httplib::Request&, httplib::Response& res) { res.set_content("<svg/>", "image/svg+xml"); });
    h.Get("/bad-image-url", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<meta property=\"og:title\" content=\"T\"><meta property=\"og:image\" content=\"ftp://x/y.png\">", "text/html");
    });
    server_.start();
    set_preview_network(test_network({{"site.test", {page_address}}}, {page_address}));
  }
  void TearDown() override { set_preview_network(system_preview_network()); }
  std::string link(const std::string& path) const { return "http://site.test:" + std::to_string(server_.port()) + path; }
  // The outer Result carries failures; the inner optional is empty when the message gives nothing
  // to show. Tests therefore check both before they read a preview.
  static Result<std::optional<GeneratedPreview>> generate(std::string text) { return QCoro::waitFor(generate_link_preview(std::move(text))); }
  PreviewServer server_;
};

TEST_F(GeneratePreview, ReadsThePageAndItsFirstOpenGraphImage) {
  const std::string url = link("/old");
  auto made = generate("look at " + url + ".");
  ASSERT_TRUE(made) << made.error().full_text();
  ASSERT_TRUE(*made);
  const GeneratedPreview& p = **made;
  // The matched address is the link as written in the message, without the full stop after it and
  // before the redirect.
  EXPECT_EQ(p.matched_url, url);
  EXPECT_EQ(p.title, "The north loop");
  EXPECT_EQ(p.description, "12 km through the pines");
  EXPECT_EQ(p.canonical_url, link("/canonical/trail"));
  ASSERT_TRUE(p.image);
  EXPECT_EQ(p.image->width, 1200u);
  EXPECT_EQ(p.image->height, 630u);
  EXPECT_EQ(p.image->mime_type, "image/jpeg");
  // The picture's root-relative path was resolved against the page the redirect led to.
  const auto paths = server_.paths();
  EXPECT_EQ(paths, (std::vector<std::string>{"/old", "/articles/trail", "/pictures/cover.png"}));
}

TEST_F(GeneratePreview, OutcomesOfOtherAnswers) {
  // A message without a link is a success without a preview, not an error.
  auto none = generate("no link");
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  EXPECT_EQ(generate("see https:// now").error().text, "message URL is invalid");
  auto bare = generate(link("/bare"));
  // The page was fetched and is HTML, but has no title, description or picture, so there is no
  // preview either.
  ASSERT_TRUE(bare);
  EXPECT_FALSE(*bare);
  EXPECT_EQ(generate(link("/pdf")).error().text, "URL did not return HTML");
  auto untyped = generate(link("/untyped"));
  ASSERT_TRUE(untyped && *untyped) << (untyped ? "nothing" : untyped.error().full_text());
  EXPECT_EQ((*untyped)->title, "untyped");
  EXPECT_EQ(generate(link("/huge")).error().text, "HTML exceeds the byte limit");
  // A link straight to a picture gives a preview with the image alone. At 300 x 200 it fits the
  // box and keeps its size.
  auto direct = generate(link("/direct.png"));
  ASSERT_TRUE(direct && *direct);
  EXPECT_FALSE((*direct)->title);
  EXPECT_FALSE((*direct)->canonical_url);
  ASSERT_TRUE((*direct)->image);
  EXPECT_EQ((*direct)->image->width, 300u);
  // A picture that cannot be used, here by its format and below by its scheme, costs only the
  // image: the preview with the title is still made.
  auto svg = generate(link("/svg"));
  ASSERT_TRUE(svg && *svg);
  EXPECT_FALSE((*svg)->image);
  auto bad = generate(link("/bad-image-url"));
  ASSERT_TRUE(bad && *bad);
  EXPECT_FALSE((*bad)->image);
  EXPECT_EQ(generate("http://10.0.0.7/page").error().text, "preview host resolved to a non-public address");
}

}  // namespace
}  // namespace tovren::link_preview
