#!/usr/bin/env bash
# Writes a Hugo site equivalent to the synthetic Tarnel project: N Markdown posts with the same kind of body,
# a front page listing every post, a navigation menu and a static folder. Used by run.sh with HUGO=1.
#
#   bench/hugo_site.sh DIR N
set -euo pipefail
dir=$1; n=$2
rm -rf "$dir"; mkdir -p "$dir/content/posts" "$dir/layouts/_default" "$dir/static/css" "$dir/static/img"
cat > "$dir/hugo.toml" <<'TOML'
baseURL = "http://localhost/"
title = "Synthetic"
disableKinds = ["taxonomy", "term", "RSS", "sitemap", "robotsTXT", "404"]
[[menus.main]]
name = "Home"
url = "/"
[[menus.main]]
name = "About"
url = "/about/"
TOML
cat > "$dir/layouts/_default/single.html" <<'HTML'
<!DOCTYPE html><html><head><title>{{ .Title }} · {{ site.Title }}</title><link rel="stylesheet" href="/css/site.css"></head>
<body><nav>{{ range site.Menus.main }}<a href="{{ .URL }}">{{ .Name }}</a>{{ end }}</nav>
<article><h1>{{ .Title }}</h1><p>{{ .Params.date }} by {{ .Params.author }}</p>{{ .Content }}</article></body></html>
HTML
cat > "$dir/layouts/index.html" <<'HTML'
<!DOCTYPE html><html><head><title>{{ site.Title }}</title></head><body>
<ul>{{ range where site.RegularPages "Section" "posts" }}<li><a href="{{ .RelPermalink }}">{{ .Title }}</a></li>{{ end }}</ul></body></html>
HTML
cp "$dir/layouts/_default/single.html" "$dir/layouts/_default/list.html"
echo 'body { margin: 0 auto; }' > "$dir/static/css/site.css"
for ((i = 0; i < n; i++)); do
  cat > "$dir/content/posts/post-$i.md" <<MD
---
title: "Post number $i"
date: 2026-01-01
author: "Writer $((i % 50))"
---
# Post number $i

static site layout page render markup output build config listing author reader, with **garden river** and *lantern quiet static* and code \`x + 1\` and a [link](/posts/post-$(((i + 1) % 1000))/) here.
static site layout page render markup output build config listing author reader, with **garden river** and *lantern quiet static* and code \`x + 2\` and a [link](/posts/post-$(((i + 2) % 1000))/) here.
static site layout page render markup output build config listing author reader, with **garden river** and *lantern quiet static* and code \`x + 3\` and a [link](/posts/post-$(((i + 3) % 1000))/) here.

## A list

- item 0 about **site page**
- item 1 about **page render**
- item 2 about **render markup**

![An image](/img/picture.svg)
MD
done
