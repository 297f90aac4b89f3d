" Vim syntax file
" Language: VKD, Tarnel's configuration language (config.vkd, data files, page front matter)
" Where two items start at the same place the one defined later wins, so the catch-all comes first.

if exists("b:current_syntax")
  finish
endif

let s:cpo_save = &cpo
set cpo&vim

" Only space, tab and line breaks may stand between tokens.
syn match vkdIllegal /[^ \t]/
" The longest run of digits and dots: none is an integer, one a float, more an error.
syn match vkdIllegal /\d[0-9.]*/
syn match vkdInteger /\d\+[0-9.]\@!/
syn match vkdFloat /\d\+\.\d*[0-9.]\@!/
" No word boundary: in trueish the reader takes true and then stops at the i.
syn match vkdBoolean /true\|false/
syn match vkdAssign />\~</
syn match vkdArray /[\[\],]/
syn match vkdSection /|/
" No escapes: the next double quote ends the string, which may span lines. In a page the separator
" line ends the front matter even inside an unclosed string, as the program cuts the file there first.
if get(b:, 'vkd_in_page', 0)
  syn region vkdString start=/"/ end=/"/ end=/^\ze\s*(\^-\^)/ contains=@Spell
else
  syn region vkdString start=/"/ end=/"/ contains=@Spell
endif
" A key is a string followed by the assignment symbol on the same line.
syn match vkdKey /"[^"]*"\ze[ \t]*>\~</
syn match vkdComment /#.*$/ contains=@Spell
" Small files: always read from the top, so that a string over several lines is known wherever one looks.
syn sync fromstart

hi def link vkdIllegal Error
hi def link vkdInteger Number
hi def link vkdFloat Float
hi def link vkdBoolean Boolean
hi def link vkdAssign Operator
hi def link vkdArray Delimiter
hi def link vkdSection Structure
hi def link vkdString String
hi def link vkdKey Identifier
hi def link vkdComment Comment

let b:current_syntax = "vkd"

let &cpo = s:cpo_save
unlet s:cpo_save
