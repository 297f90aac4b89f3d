" Vim syntax file
" Language: Pellum, the markup of a Tarnel page's body (included by epellum.vim)
" Where two items start at the same place the one defined later wins, so the catch-all comes first.

if exists("b:current_syntax")
  finish
endif

let s:cpo_save = &cpo
set cpo&vim

" Markup characters that form no image, link or code: the build fails on them.
syn match pellumIllegal /[$%()<>\[\]]/
" A # anywhere in a paragraph line starts a comment to the end of the line.
syn match pellumComment /#.*$/ contains=@Spell
" One <3 per level; a heading may also start inside a paragraph line.
syn region pellumHeading matchgroup=pellumHeadingMarker start=/\%(<3\)\+/ end=/$/ oneline
      \ contains=@pellumInline,pellumNotInline
" ~ marks a list item only where a token starts: at the start of a line or after a markup character.
syn region pellumListItem matchgroup=pellumListMarker start=/\%(^\|[$%()*<>\[\]_]\@1<=\)\~/ end=/$/ oneline
      \ contains=@pellumInline,pellumNotInline
syn region pellumBold matchgroup=pellumBoldMarker start=/_/ end=/_\|$/ oneline
      \ contains=@pellumInline,pellumNotInline
syn region pellumItalic matchgroup=pellumItalicMarker start=/\*/ end=/\*\|$/ oneline
      \ contains=@pellumInline,pellumNotInline
" Each part holds exactly one text run, which cannot begin with ~; <3 after the form is a heading.
syn match pellumCode /<3\@![^~#$%()*<>\[\]_][^#$%()*<>\[\]_]*>/
syn match pellumLink />(%\%(\[[^~#$%()*<>\[\]_][^#$%()*<>\[\]_]*\]\)\{3})<3\@!/
syn match pellumImage />(\$\%(\[[^~#$%()*<>\[\]_][^#$%()*<>\[\]_]*\]\)\{2})<3\@!/
" A comment or a heading marker is a block of its own: inside a heading, a list item or a span it fails.
syn match pellumNotInline /#.*$\|<3/ contained
syn cluster pellumInline contains=pellumIllegal,pellumListItem,pellumBold,pellumItalic,pellumCode,pellumLink,pellumImage

hi def link pellumIllegal Error
hi def link pellumNotInline Error
hi def link pellumComment Comment
hi def link pellumHeading Title
hi def link pellumHeadingMarker Statement
hi def link pellumListMarker Statement
hi def link pellumBoldMarker Special
hi def link pellumItalicMarker Special
hi def pellumBold term=bold cterm=bold gui=bold
hi def pellumItalic term=italic cterm=italic gui=italic
hi def link pellumCode Constant
hi def link pellumLink Underlined
hi def link pellumImage Underlined

let b:current_syntax = "pellum"

let &cpo = s:cpo_save
unlet s:cpo_save
