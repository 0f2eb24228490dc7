cl.module_eval %q{ it's here }
sh %W[git tag it's]
warn %(don't)
opts = { html_types: %w[it's b] }
def after; end
RX = /
  (['"]?) # optional quote
/x
R2 = %r%a'b
#c%xm
s = 'ok'
def after; end
case c
when ?" then 1
when ?' then 2
end
s = 'ok'
def after; end
# frozen_string_literal: false
=begin
it's
=end
def after; end
f(<<~A, <<~B) # two
  a
A
  b
B
