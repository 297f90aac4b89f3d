" Syntax groups at chosen places of the editor fixtures, per file: [line text, piece, group, text the
" piece stands after]. The group is the innermost one at the piece's first character; '' is plain text (in a page body, plain text is epellumBody).
let s:cpo_save = &cpo
set cpo&vim

let g:cases = {
      \ 'sample.vkd': [
      \   ['# site settings', 'site', 'vkdComment', ''],
      \   ['"dist_dir" >~< "public"', 'dist_dir', 'vkdKey', ''],
      \   ['"dist_dir" >~< "public"', '>~<', 'vkdAssign', ''],
      \   ['"dist_dir" >~< "public"', 'public', 'vkdString', ''],
      \   ['"copy_files" >~< ["static", "robots.txt",]', '[', 'vkdArray', ''],
      \   ['"draft" >~< false', 'false', 'vkdBoolean', ''],
      \   ['"weight" >~< 007', '007', 'vkdInteger', ''],
      \   ['"ratio" >~< 12.', '12.', 'vkdFloat', ''],
      \   ['"path" >~< "C:\dir\" "next" >~< 1', 'dir\', 'vkdString', ''],
      \   ['"path" >~< "C:\dir\" "next" >~< 1', 'next', 'vkdKey', ''],
      \   ['"odd" >~< 1.2.3', '3', 'vkdIllegal', ''],
      \   ['"trueish" >~< trueish', 'true', 'vkdBoolean', '>~< '],
      \   ['"trueish" >~< trueish', 'ish', 'vkdIllegal', '>~< '],
      \   ['"bad" >~< -1', '-', 'vkdIllegal', ''],
      \   ['"user_config" >~< |', '|', 'vkdSection', ''],
      \   ['    "author" >~< "the editors # not a comment"', '#', 'vkdString', ''],
      \   ['that spans lines" "after" >~< true', 'spans', 'vkdString', ''],
      \   ['that spans lines" "after" >~< true', 'after', 'vkdKey', ''],
      \ ],
      \ 'sample.epellum': [
      \   ['"title" >~< "A tour"', 'title', 'vkdKey', ''],
      \   ['(^-^)', '(', 'epellumSeparator', ''],
      \   ['<3<3 Lines and blocks', '<3', 'pellumHeadingMarker', ''],
      \   ['<3<3 Lines and blocks', 'Lines', 'pellumHeading', ''],
      \   ['Plain text with a # comment after it', 'Plain', 'epellumBody', ''],
      \   ['Plain text with a # comment after it', '#', 'pellumComment', ''],
      \   ['"title" >~< "VKD-looking text in the body"', '>', 'pellumIllegal', ''],
      \   ['"title" >~< "VKD-looking text in the body"', 'title', 'epellumBody', ''],
      \   ['Underscores make _bold *italic inside* text_ and *italic _bold_*.', 'bold', 'pellumBold', ''],
      \   ['Underscores make _bold *italic inside* text_ and *italic _bold_*.', 'inside', 'pellumItalic', ''],
      \   ['Underscores make _bold *italic inside* text_ and *italic _bold_*.', 'and', 'epellumBody', ''],
      \   ['Code: <tarnel build>, a link >(%[Home][back home][/])< and an image >($[Logo][/img/logo.svg])<.', '<tarnel', 'pellumCode', ''],
      \   ['Code: <tarnel build>, a link >(%[Home][back home][/])< and an image >($[Logo][/img/logo.svg])<.', 'Home', 'pellumLink', ''],
      \   ['Code: <tarnel build>, a link >(%[Home][back home][/])< and an image >($[Logo][/img/logo.svg])<.', 'Logo', 'pellumImage', ''],
      \   ['~one item', '~', 'pellumListMarker', ''],
      \   ['~with a tilde~inside the run', 'inside', 'pellumListItem', ''],
      \   ['*x*~y', '~', 'pellumListMarker', ''],
      \   ['abc<3def', 'abc', 'epellumBody', ''],
      \   ['abc<3def', 'def', 'pellumHeading', ''],
      \   ['<3 T # note', '#', 'pellumNotInline', ''],
      \   ['~x # note', '#', 'pellumNotInline', ''],
      \   ['Broken [x] and (y) and a lone > and <> here', '[', 'pellumIllegal', ''],
      \   ['A link cut short >(%[a][b])<', '>', 'pellumIllegal', ''],
      \ ],
      \ 'sample-page.epellum': [
      \   ['"title" >~< "Fenced on both sides"', 'title', 'vkdKey', ''],
      \   ['Body text', 'Body', 'epellumBody', ''],
      \ ],
      \ 'sample.layout': [
      \   ['{#- A layout. -#}', 'A layout', 'layoutComment', ''],
      \   ['{#- A layout. -#}', '-', 'layoutTrim', ''],
      \   ['<title>{ page.data.title } · { site.config.user_config.site_name }</title>', 'page', 'layoutValue', ''],
      \   ['<title>{ page.data.title } · { site.config.user_config.site_name }</title>', '{', 'layoutDelimiter', ''],
      \   ['<a href="{ link.url }">{ link.name -}</a>', 'link.url', 'layoutValue', ''],
      \   ['<a href="{ link.url }">{ link.name -}</a>', '-', 'layoutTrim', 'link.name '],
      \   ['{{- for link in data.nav.items }}', '-', 'layoutTrim', ''],
      \   ['{{- for link in data.nav.items }}', 'for', 'layoutKeyword', ''],
      \   ['{{- for link in data.nav.items }}', 'in', 'layoutOperator', 'link '],
      \   ['{{ if not @first }}, {{ else }}{{ endif }}', 'not', 'layoutNot', ''],
      \   ['{{ if not @first }}, {{ else }}{{ endif }}', '@first', 'layoutAt', ''],
      \   ['{{ if not @first }}, {{ else }}{{ endif }}', 'endif', 'layoutKeyword', ''],
      \   ['{{ call people/about with data.team.items.0 }}', '0', 'layoutIndex', ''],
      \   ['{ page.content | unescaped } { page.content | shout }', 'unescaped', 'layoutKnownFormatter', ''],
      \   ['{ page.content | unescaped } { page.content | shout }', 'shout', 'layoutFormatter', ''],
      \   ['\{ not a tag } and \{{ x }}', '\{', 'layoutEscape', ''],
      \   ['\{ not a tag } and \{{ x }}', 'not', '', ''],
      \   ['\{ not a tag } and \{{ x }}', 'x', 'layoutValue', ''],
      \   ['{{ page.url }} and {{ endif now }} and { @nope }', 'page', 'layoutUnknown', ''],
      \   ['{{ page.url }} and {{ endif now }} and { @nope }', '@nope', 'layoutBadAt', ''],
      \   ['{ page.url', 'page', 'layoutUnclosed', ''],
      \   ['{{ if notice }}{ @index }{{ endwith }}', 'notice', 'layoutBlock', ''],
      \   ['<style>body \{ color: red; }</style>', '\{', 'layoutEscape', ''],
      \   ['{{ for x }}{{ with page }}{{ call me }}{{ for a b in c }}', 'for', 'layoutUnknown', ''],
      \   ['{{ for x }}{{ with page }}{{ call me }}{{ for a b in c }}', 'with', 'layoutUnknown', ''],
      \   ['{{ for x }}{{ with page }}{{ call me }}{{ for a b in c }}', 'call', 'layoutUnknown', ''],
      \   ['{{ for x }}{{ with page }}{{ call me }}{{ for a b in c }}', 'for', 'layoutKeyword', '{{ call me }}'],
      \   ['{{ call people/about with data.team.items.0 }}', 'call', 'layoutKeyword', ''],
      \   ['{{ with page.data.user_config as extra -}}', 'with', 'layoutKeyword', ''],
      \ ],
      \ }
let g:filetypes = {'sample.vkd': 'vkd', 'sample.epellum': 'epellum', 'sample-page.epellum': 'epellum',
      \ 'sample.layout': 'tarnellayout'}

" Opens every fixture, checks its file type and groups, and writes the failures to g:result.
function! RunCases(fixtures) abort
  let failures = []
  for [name, cases] in items(g:cases)
    execute 'edit ' . fnameescape(a:fixtures . '/' . name)
    if &filetype !=# g:filetypes[name]
      call add(failures, name . ': file type ' . &filetype . ', not ' . g:filetypes[name])
    endif
    let lines = getline(1, '$')
    for [text, piece, group, after] in cases
      let numbers = filter(range(len(lines)), 'lines[v:val] ==# text')
      if len(numbers) != 1
        call add(failures, name . ': the line ' . text . ' occurs ' . len(numbers) . ' times')
        continue
      endif
      let from = after ==# '' ? 0 : stridx(text, after) + len(after)
      let column = stridx(text, piece, from)
      if column < 0
        call add(failures, name . ': ' . piece . ' is not in ' . text)
        continue
      endif
      let found = synIDattr(synID(numbers[0] + 1, column + 1, 1), 'name')
      if found !=# group
        call add(failures, printf('%s: in %s, %s is %s, not %s', name, text, piece, found ==# '' ? 'plain' : found,
              \ group ==# '' ? 'plain' : group))
      endif
    endfor
  endfor
  call writefile(failures, g:result)
endfunction

" The VKD, Pellum and layout files under each of the sites. One glob per site and kind: Vim hands a
" pattern with braces to 'shell', and /bin/sh does not expand them.
function! SiteFiles(root, sites) abort
  let files = []
  for site in a:sites
    for kind in ['vkd', 'epellum', 'layout']
      let files += glob(a:root . '/' . site . '/**/*.' . kind, 0, 1)
    endfor
  endfor
  return files
endfunction

" Files of a site that builds: no character may be highlighted as an error. Failures go to g:result.
function! CheckClean(files) abort
  let failures = []
  let sites = map(copy(a:files), 'matchstr(v:val, ''\v.*/(examples/site|tests/fixtures/blog)/'')')
  for site in ['examples/site/', 'tests/fixtures/blog/']
    if empty(filter(copy(sites), 'v:val =~# ''' . site . '$'''))
      call add(failures, 'no files of ' . site . ' found')
    endif
  endfor
  for file in a:files
    execute 'edit ' . fnameescape(file)
    for number in range(1, line('$'))
      let text = getline(number)
      for column in range(1, len(text))
        let id = synID(number, column, 1)
        if synIDattr(synIDtrans(id), 'name') ==# 'Error'
          call add(failures, printf('%s:%d:%d: %s is %s', file, number, column, text[column - 1], synIDattr(id, 'name')))
          break
        endif
      endfor
    endfor
  endfor
  call writefile(failures, g:result, 'a')
endfunction

let &cpo = s:cpo_save
unlet s:cpo_save
