Version=2
[Header]
Description=Утро
ListType=Mus
AutoJingles=False
Reserve=False
ReserveLevel=-1
AutoStart=True
StartTime=08:00:00
StartDay=Monday
StartMode=0
UseStopTime=False
StopTime=00:00:00
StopDay=Every
StopMode=0
FilesType=Files

[Files]
Path=../Music/a.mp3
Title=Artist - Song
Time=00:03:00
FilePropType=
Info_Type=mp3

Path=http://radio.example/live
Title=Live
FilePropType=

