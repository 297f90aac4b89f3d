" Tarnel's three kinds of file: configuration and data, pages, layouts.
let s:cpo_save = &cpo
set cpo&vim

autocmd BufRead,BufNewFile *.vkd setfiletype vkd
autocmd BufRead,BufNewFile *.epellum setfiletype epellum
autocmd BufRead,BufNewFile *.layout setfiletype tarnellayout

let &cpo = s:cpo_save
unlet s:cpo_save
